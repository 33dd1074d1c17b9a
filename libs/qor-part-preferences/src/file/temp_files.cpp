// Naming, creating and clearing away the store's temporary files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "qor/hash.hpp"
#include "qor/parse.hpp"
#include "store_fs_impl.hpp"
#include "temp_files_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

constexpr int kTempNameAttempts = 16;
constexpr std::size_t kRandomDigits = 16;
constexpr time_t kStaleAfterSeconds = 60 * 60;

// "<stem>.store.tmp": the store's name with its extension replaced, as older writers named it.
std::filesystem::path temp_base(const std::filesystem::path& target) {
  std::filesystem::path base = target;
  base.replace_extension("store.tmp");
  return base;
}

// The writer's pid in `name` when it is "<base>.<pid>.<16 hex digits>".
std::optional<pid_t> temp_file_writer(std::string_view name, std::string_view base) {
  if (!name.starts_with(base) || name.size() <= base.size() || name[base.size()] != '.') {
    return std::nullopt;
  }
  name.remove_prefix(base.size() + 1);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = name.substr(dot + 1);
  if (digits.size() != kRandomDigits ||
      digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view pid_text = name.substr(0, dot);
  if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<pid_t> pid = qor::parse_int<pid_t>(pid_text);
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

bool process_running(pid_t pid) {
  if (pid == ::getpid())
    return false;  // this process holds the store's lock: no write of ours runs
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A name of this process and a random draw, so two writers never share one.
std::filesystem::path temp_name(const std::filesystem::path& target) {
  std::filesystem::path temp = temp_base(target);
  temp += fmt::format(".{}.{:016x}", ::getpid(), qor::random_u64());
  return temp;
}

}  // namespace

int open_temp_file(const std::filesystem::path& target, mode_t mode, std::filesystem::path& temp) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    temp = temp_name(target);
    int fd = open_file(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool link_temp_file(int fd, const std::filesystem::path& target, std::filesystem::path& temp) {
  // Through /proc: a link of the descriptor itself (AT_EMPTY_PATH) needs a capability.
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    temp = temp_name(target);
    if (store_fs().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void remove_stale_temp_files(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  const std::string base = temp_base(target).filename().native();
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (!listing) return;
  const int dir_fd = ::dirfd(listing.get());
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing.get())) {
    std::optional<pid_t> writer = temp_file_writer(entry->d_name, base);
    if (!writer) continue;
    struct stat info;
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (process_running(*writer) && now - info.st_mtim.tv_sec <= kStaleAfterSeconds) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
}

}  // namespace qor_part_preferences::detail
