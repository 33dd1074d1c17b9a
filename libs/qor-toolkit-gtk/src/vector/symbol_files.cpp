// Private files in the shared temporary directory: the built-in symbols and the embedded images
// written out for the APIs that need a path. They live in a shared temporary directory, so
// nothing found there is trusted: each user has a folder of their own ("qor-<uid>", so one
// user's folder never blocks another's), it and the folders inside it must be real directories
// owned by this user (each is created 0700), an existing file is used only when it is a regular
// file owned by this user, and a new file is written under a fresh name (O_EXCL | O_NOFOLLOW) and
// renamed into place, so a planted link never redirects the write.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "qor/env.hpp"
#include "qor/hash.hpp"
#include "qor/unique_fd.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace fs = std::filesystem;

// Opens `name` below `parent_fd` (or a path with AT_FDCWD), creating it 0700 when missing, and
// checks that it is ours.
qor::UniqueFd open_own_directory(int parent_fd, const char* name) {
  if (::mkdirat(parent_fd, name, 0700) != 0 && errno != EEXIST) return qor::UniqueFd();
  qor::UniqueFd fd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return qor::UniqueFd();
  }
  // An older directory of ours may be open to others; nobody else may add files to it.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return qor::UniqueFd();
  return fd;
}

bool is_own_regular_file(int dir_fd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// Writes `bytes` to a fresh file in the directory and renames it to `name`.
bool replace_file(int dir_fd, const std::string& name, std::string_view bytes) {
  static std::atomic<std::uint64_t> counter{0};
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temp = "." + name + "." + std::to_string(::getpid()) + "." +
                             std::to_string(counter.fetch_add(1)) + "." +
                             std::to_string(qor::random_u64() % 1000000007u) + ".tmp";
    qor::UniqueFd fd(
        ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = qor::write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    const bool closed = fd.close();
    if (written && closed && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0) {
      return true;
    }
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return false;
  }
  return false;
}

}  // namespace

std::optional<fs::path> write_private_file(std::initializer_list<std::string_view> folders,
                                           const std::string& name, std::string_view bytes) {
  std::string temp_root = qor::env_text("TMPDIR").value_or("");
  if (temp_root.empty()) temp_root = "/tmp";
  std::error_code ec;
  fs::create_directories(temp_root, ec);
  if (ec) return std::nullopt;
  fs::path dir = fs::path(temp_root) / ("qor-" + std::to_string(::geteuid()));
  qor::UniqueFd dir_fd = open_own_directory(AT_FDCWD, dir.c_str());
  for (const std::string_view folder : folders) {
    if (!dir_fd.valid()) return std::nullopt;
    const std::string part(folder);
    dir_fd = open_own_directory(dir_fd.get(), part.c_str());
    dir /= part;
  }
  if (!dir_fd.valid()) return std::nullopt;
  if (!is_own_regular_file(dir_fd.get(), name) && !replace_file(dir_fd.get(), name, bytes)) {
    return std::nullopt;
  }
  return dir / name;
}

std::optional<fs::path> write_symbol_svg(qor_core::Symbol symbol) {
  const std::optional<std::string> markup = qor_core::symbol_svg_markup(symbol);
  if (!markup) return std::nullopt;
  return write_private_file({"qor-symbols"}, std::string(qor_core::symbol_name(symbol)) + ".svg",
                            *markup);
}

}  // namespace qor_toolkit_gtk
