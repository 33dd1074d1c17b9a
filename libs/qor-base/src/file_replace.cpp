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
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) return Answer::failure(errno_text(errno));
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
