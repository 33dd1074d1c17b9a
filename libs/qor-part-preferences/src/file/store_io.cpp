// The store file on disk: whole-file reads and crash-safe replacement.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "qor/log.hpp"
#include "qor/unique_fd.hpp"
#include "qor/utf8.hpp"
#include "spare_file_impl.hpp"
#include "store_fs_impl.hpp"
#include "store_io_impl.hpp"
#include "temp_files_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

constexpr int kAsideNames = 10;
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit: more is a loop

void warn_not_saved(const std::filesystem::path& target, std::string_view step, int error) {
  refuse_change(
      "could not save the preference store {}: {} failed: {}; the store is left as it was",
      target.native(), step, std::strerror(error));
}

// The directory entry of a completed rename reaches the disk only with the directory's own sync.
// The new file is in place whatever happens here, so a failure is only worth a warning.
void sync_directory(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.parent_path();
  qor::UniqueFd handle(
      open_file(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems cannot sync a directory; they keep their entries by other means.
  if (handle.valid() && (store_fs().fsync(handle.get()) == 0 || errno == EINVAL)) return;
  qor::log(qor::Level::Warn, kStoreLogTarget,
           "the preference store {} was saved, but its directory could not be synced: {}",
           target.native(), std::strerror(errno));
}

}  // namespace

std::optional<mode_t> file_mode(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode & 0777;
}

FileVersion file_version(const struct stat& info) noexcept {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool same_version(const FileVersion& a, const FileVersion& b) noexcept {
  auto same_time = [](const timespec& x, const timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         same_time(a.modified, b.modified) && same_time(a.changed, b.changed);
}

std::filesystem::path store_target(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(current, error)) return current;
    std::filesystem::path link = std::filesystem::read_symlink(current, error);
    if (error) return current;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return path;  // a loop: reading the path itself reports it
}

std::string_view file_kind(mode_t mode) noexcept {
  switch (mode & S_IFMT) {
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFDIR:
      return "a directory";
    case S_IFREG:
      return "a regular file";
    default:
      return "not a regular file";
  }
}

StoreRead read_store(const std::filesystem::path& path, StoreEntries* known) {
  StoreRead result;
  // A plain open of a FIFO waits for a writer, which may never come (as a hung network home
  // never answers): the caller would hang with it. A regular file reads alike either way.
  qor::UniqueFd handle(open_file(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!handle.valid() || ::fstat(handle.get(), &info) != 0) {
    if (errno == ENOENT) return result;
    result.state = StoreState::Unreadable;
    result.error = errno;
    return result;
  }
  result.version = file_version(info);
  result.file_type = info.st_mode & S_IFMT;
  if (S_ISDIR(info.st_mode)) {  // what reading it would answer
    result.state = StoreState::Unreadable;
    result.error = EISDIR;
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.state = StoreState::NotAFile;
    return result;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxStoreBytes) {
    qor::log(qor::Level::Warn, kStoreLogTarget,
             "the preference store {} is larger than 64 MiB ({} bytes); it is not read, and "
             "never rewritten",
             path.native(), info.st_size);
    result.state = StoreState::TooLarge;
    return result;
  }
  // While the file matches the known text, nothing is copied; at the first difference the
  // matching part is copied and the rest read as usual.
  const std::string_view same = known != nullptr ? std::string_view(known->text()) : "";
  bool matching = known != nullptr;
  std::size_t matched = 0;
  // Otherwise the file is read straight into the memory its text is kept in, with room for a
  // few more entries: the next save writes from that memory, and on a virtual machine memory
  // the kernel has not yet copied into or out of costs its first copy a fault a page (the first
  // save after a start, 15-30 ms more for a 7 MB store).
  std::string bytes;
  std::size_t length = 0;
  const auto room = static_cast<std::size_t>(info.st_size + info.st_size / 8) + 4096;
  if (!matching) bytes.resize(room);
  char buffer[16384];
  for (;;) {
    if (length == bytes.size() && !matching) bytes.resize(2 * bytes.size());  // it grew
    char* into = matching ? buffer : bytes.data() + length;
    const std::size_t wanted = matching ? sizeof buffer : bytes.size() - length;
    ssize_t count = store_fs().read(handle.get(), into, wanted);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      result.state = StoreState::Unreadable;
      result.error = errno;
      return result;
    }
    const auto size = static_cast<std::size_t>(count);
    if (matching) {
      if (size <= same.size() - matched && std::memcmp(same.data() + matched, buffer, size) == 0) {
        matched += size;
        continue;
      }
      matching = false;
      bytes.resize(std::max(room, matched + size));
      std::memcpy(bytes.data(), same.data(), matched);
      std::memcpy(bytes.data() + matched, buffer, size);
      length = matched;
    }
    length += size;
    if (length > kMaxStoreBytes) {  // grew while it was read
      result.state = StoreState::TooLarge;
      return result;
    }
  }
  bytes.resize(length);
  if (matching) {
    if (matched == same.size()) {
      result.state = StoreState::Text;
      result.entries = std::move(*known);
      return result;
    }
    bytes.assign(same.substr(0, matched));  // a shorter file that begins with the known text
  }
  // A byte that is not UTF-8 costs the line that holds it, not the whole store.
  if (!qor::utf8_valid(bytes)) result.unreadable_lines = take_unreadable_lines(bytes);
  std::optional<StoreEntries> entries = StoreEntries::read(std::move(bytes));
  if (!entries) {
    qor::log(qor::Level::Warn, kStoreLogTarget,
             "the preference store {} holds more than {} entries; it is not read, and never "
             "rewritten",
             path.native(), kMaxStoreEntries);
    result.state = StoreState::TooMany;
    return result;
  }
  result.state = StoreState::Text;
  result.entries = std::move(*entries);
  return result;
}

std::optional<std::string> read_plain_file(const std::filesystem::path& path,
                                           std::uint64_t limit) {
  // Files beside the store are read past the seam of the store's own calls.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  qor::UniqueFd handle(fd);
  struct stat info;
  if (!handle.valid() || ::fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(handle.get(), buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
    if (bytes.size() > limit) return std::nullopt;  // grew while it was read
  }
}

Appended append_store(const std::filesystem::path& target, std::string_view bytes,
                      std::uint64_t size) {
  // Not waiting: a FIFO put at the path would hold a plain open until a reader came.
  qor::UniqueFd handle(open_file(target.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!handle.valid() || ::fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != size) {
    return Appended::Moved;
  }
  std::string_view step;
  if (!write_file(handle.get(), bytes)) {
    step = "append";
  } else if (store_fs().fsync(handle.get()) != 0) {
    step = "fsync";
  }
  if (step.empty()) return Appended::Done;
  const int error = errno;
  // What was written of the line goes, so the file holds no part of it.
  if (::ftruncate(handle.get(), static_cast<off_t>(size)) != 0) {
    qor::log(qor::Level::Warn, kStoreLogTarget,
             "the preference store {} keeps part of a change that could not be appended; it is "
             "read as no entry",
             target.native());
  }
  warn_not_saved(target, step, error);
  return Appended::Failed;
}

bool replace_store(const std::filesystem::path& target, std::string_view text) {
  return place_file(target, text, Placement::Replace) == Placed::Done;
}

Placed place_file(const std::filesystem::path& target, std::string_view text, Placement placement,
                  std::optional<mode_t> kept_mode) {
  remove_stale_temp_files(target);
  // A new store gets 0666 less the umask; a replacement the bits of the file it replaces, which
  // the umask may have cut down at creation. The umask never adds bits, so a failing fchmod
  // leaves the file no more open than the old one.
  const std::optional<mode_t> mode = kept_mode ? kept_mode : file_mode(target);
  std::filesystem::path temp;
  // A spare made while nothing waited takes the text into pages the kernel holds already.
  qor::UniqueFd handle;
  if (placement == Placement::Replace && mode) handle = take_spare(target, *mode, temp);
  const bool spare = handle.valid();
  if (!spare) handle = qor::UniqueFd(open_temp_file(target, mode.value_or(0666), temp));
  if (!handle.valid()) {
    warn_not_saved(target, "creating a temporary file", errno);
    return Placed::Failed;
  }
  if (mode) (void)::fchmod(handle.get(), *mode);
  std::string_view step;
  if (!write_file(handle.get(), text)) {
    step = "write";
  } else if (spare && ::ftruncate(handle.get(), static_cast<off_t>(text.size())) != 0) {
    step = "truncate";  // the spare's room past the text
  } else if (store_fs().fsync(handle.get()) != 0) {
    step = "fsync";
  } else if (!handle.close()) {
    step = "close";
  } else if (placement == Placement::Replace) {
    if (store_fs().rename(temp.c_str(), target.c_str()) != 0) step = "rename";
  } else if (store_fs().linkat(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), 0) != 0) {
    // A link never replaces a file of that name, which another writer may have made meanwhile.
    step = "link";
  } else {
    ::unlink(temp.c_str());
  }
  if (!step.empty()) {
    const int error = errno;
    handle.reset();
    ::unlink(temp.c_str());
    if (step == "link" && error == EEXIST) return Placed::Taken;
    warn_not_saved(target, step, error);
    return Placed::Failed;
  }
  sync_directory(target);
  return Placed::Done;
}

std::string take_unreadable_lines(std::string& bytes) {
  std::string kept;
  std::string unreadable;
  kept.reserve(bytes.size());
  const std::string_view text = bytes;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    if (qor::utf8_valid(line)) {
      kept += line;
    } else {
      unreadable += line;
      if (line.back() != '\n') unreadable += '\n';
    }
    at = end;
  }
  bytes = std::move(kept);
  return unreadable;
}

std::optional<std::filesystem::path> keep_lines_aside(const std::filesystem::path& path,
                                                      std::string_view lines) {
  for (int index = 0; index < kAsideNames; ++index) {
    std::filesystem::path aside = path;
    aside += index == 0 ? std::string(".corrupt") : fmt::format(".corrupt.{}", index);
    struct stat info;
    std::string text;
    if (::lstat(aside.c_str(), &info) == 0) {
      if (lines.size() > kMaxStoreBytes) continue;
      std::optional<std::string> earlier = read_plain_file(aside, kMaxStoreBytes - lines.size());
      if (!earlier) continue;
      text = std::move(*earlier);
    } else if (errno != ENOENT) {
      continue;
    }
    text += lines;
    // The lines are the store's: they are no more open beside it than in it.
    if (place_file(aside, text, Placement::Replace, file_mode(path)) != Placed::Done) {
      return std::nullopt;
    }
    return aside;
  }
  return std::nullopt;
}

}  // namespace qor_part_preferences::detail
