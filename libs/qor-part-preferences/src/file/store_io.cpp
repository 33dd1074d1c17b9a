// The store file on disk: whole-file reads and crash-safe replacement.
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "qor/hash.hpp"
#include "qor/unique_fd.hpp"
#include "store_io_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

constexpr int kTempNameAttempts = 16;
constexpr int kAsideNames = 10;

// The directory entry of a completed rename reaches the disk only with the directory's own sync.
bool sync_directory(const std::filesystem::path& dir) {
  qor::UniqueFd handle(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle.valid()) return false;
  // Some file systems cannot sync a directory; they keep their entries by other means.
  if (::fsync(handle.get()) != 0 && errno != EINVAL) return false;
  return handle.close();
}

// A temporary file beside the store, named after its stem with "store.tmp" as its extension
// plus a suffix of this process and a random draw: two processes saving at once never write
// into each other's file. Created exclusively with mode 0666 before the umask.
int open_temp_file(const std::filesystem::path& path, std::filesystem::path& temp) {
  std::filesystem::path base = path;
  base.replace_extension("store.tmp");
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    temp = base;
    temp += fmt::format(".{}.{:016x}", ::getpid(), qor::random_u64());
    int fd;
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

StoreRead read_store(const std::filesystem::path& path) {
  StoreRead result;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return result;
    result.state = StoreState::Unreadable;
    result.error = errno;
    return result;
  }
  qor::UniqueFd handle(fd);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      result.state = StoreState::Unreadable;
      result.error = errno;
      return result;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  std::optional<PrefsMap> entries = prefs_parse(bytes);
  if (!entries) {
    result.state = StoreState::NotText;
    return result;
  }
  result.state = StoreState::Text;
  result.entries = std::move(*entries);
  return result;
}

bool replace_store(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path dir = path.parent_path();
  if (!dir.empty()) {
    std::error_code ignored;  // a directory that cannot be made fails the write below
    std::filesystem::create_directories(dir, ignored);
  }
  std::filesystem::path temp;
  qor::UniqueFd handle(open_temp_file(path, temp));
  if (!handle.valid()) return false;
  bool written = qor::write_all(handle.get(), text) && ::fsync(handle.get()) == 0;
  written = handle.close() && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return sync_directory(dir);
}

std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path) {
  for (int index = 0; index < kAsideNames; ++index) {
    std::filesystem::path aside = path;
    aside += index == 0 ? std::string(".corrupt") : fmt::format(".corrupt.{}", index);
    struct stat info;
    if (::lstat(aside.c_str(), &info) == 0 || errno != ENOENT) continue;
    if (::rename(path.c_str(), aside.c_str()) != 0) return std::nullopt;
    return aside;
  }
  return std::nullopt;
}

}  // namespace qor_part_preferences::detail
