// Waiting for the store's lock file with a deadline.
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "store_fs_impl.hpp"
#include "store_lock_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

// flock has no time-out of its own, so a waiter polls, quickly at first: most holders are done
// within a write.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{4000};

}  // namespace

qor::Expected<qor::UniqueFd> lock_store_file(const std::filesystem::path& target) {
  const std::filesystem::path lock_path = target.native() + ".lock";
  qor::UniqueFd handle(
      open_file(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!handle.valid()) {
    return qor::Expected<qor::UniqueFd>::failure(
        fmt::format("cannot open {}: {}", lock_path.native(), std::strerror(errno)));
  }
  const std::chrono::milliseconds wait = store_fs().lock_wait;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::microseconds pause = kFirstPause;
  while (::flock(handle.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return qor::Expected<qor::UniqueFd>::failure(
          fmt::format("cannot lock {}: {}", lock_path.native(), std::strerror(errno)));
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return qor::Expected<qor::UniqueFd>::failure(fmt::format(
          "another process held {} for more than {} ms", lock_path.native(), wait.count()));
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  return handle;
}

}  // namespace qor_part_preferences::detail
