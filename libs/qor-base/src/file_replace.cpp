#include "qor/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "qor/unique_fd.hpp"

namespace qor {
namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  std::string name = target.filename().string();
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  return target.parent_path() / name;
}

void sync_directory(const std::filesystem::path& directory) {
  UniqueFd dir(
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

Expected<Unit> replace_file(const std::filesystem::path& target, std::string_view text) {
  using Answer = Expected<Unit>;
  const std::filesystem::path temporary = temporary_beside(target);
  // A replacement keeps the bits of the file it replaces, from its creation on: a file the user
  // made private never has a name, not even the temporary's, that others may open.
  struct stat replaced;
  const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  const mode_t mode = replacing ? (replaced.st_mode & 0777) : 0666;
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd.valid()) return Answer::failure(errno_text(errno));
  // The umask may have cut the bits; it never adds any, so a failure leaves them narrower.
  if (replacing) (void)::fchmod(fd.get(), mode);
  auto failed = [] { return errno != 0 ? errno : EIO; };
  int error = 0;
  errno = 0;
  if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0) error = failed();
  if (!fd.close() && error == 0) error = failed();
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = failed();
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Answer::failure(errno_text(error));
  }
  sync_directory(target.parent_path());
  return Unit{};
}

}  // namespace qor
