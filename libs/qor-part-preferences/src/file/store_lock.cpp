// Waiting for the store's lock file with a deadline, in turn with the other waiters.
//
// The lock is an open-file-description lock on byte 0 of the lock file. fcntl has no time-out,
// so a waiter polls; a poller alone would lose to a process that releases the lock and takes it
// again at once (the usual pattern of a writer in a loop), and wait out its deadline. So a
// waiter also holds a shared lock on byte 1 while it waits, and a process that finds that byte
// held joins the waiters instead of taking byte 0 at once: after each release, whoever of them
// polls first gets the lock.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "qor/hash.hpp"
#include "store_fs_impl.hpp"
#include "store_io_impl.hpp"
#include "store_lock_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

constexpr off_t kLockByte = 0;
constexpr off_t kWaitingByte = 1;
// Between two polls: short next to a write with its syncs; random, so no waiter is always late.
constexpr std::chrono::microseconds kShortestPause{300};
constexpr std::uint64_t kPauseSpreadMicros = 1200;

struct flock byte_range(short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return range;
}

// Whether the lock was taken; false with errno EAGAIN or EACCES while another holds it.
bool try_lock_byte(int fd, short type, off_t byte) {
  struct flock range = byte_range(type, byte);
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool others_waiting(int fd) {
  struct flock range = byte_range(F_WRLCK, kWaitingByte);
  return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// The lock file's bits: its owner's read and write, which locking needs, and no more for others
// than the store allows them. Anyone who can open it can hold a lock on it, and a read lock is
// enough to keep every change of the store waiting.
mode_t lock_mode(const std::filesystem::path& target) {
  const std::optional<mode_t> store = file_mode(target);
  return store ? (S_IRUSR | S_IWUSR | (*store & (S_IRWXG | S_IRWXO) & 0666)) : 0666;
}

// A lock file made looser than the store (by an older writer, or before the store was made
// private) is narrowed; one of another owner cannot be, and is left as it is.
void narrow_lock_file(int fd, mode_t mode) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const mode_t bits = info.st_mode & 0777;
  if ((bits & ~mode) != 0) (void)::fchmod(fd, bits & mode);
}

std::chrono::microseconds poll_pause() {
  return kShortestPause + std::chrono::microseconds(qor::random_u64() % kPauseSpreadMicros);
}

}  // namespace

qor::Expected<qor::UniqueFd> lock_store_file(const std::filesystem::path& target) {
  using Result = qor::Expected<qor::UniqueFd>;
  const std::filesystem::path lock_path = target.native() + ".lock";
  // Not waiting in the open, whatever was put at the lock's name.
  const mode_t mode = lock_mode(target);
  qor::UniqueFd handle(
      open_file(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode));
  if (!handle.valid()) {
    return Result::failure(
        fmt::format("cannot open {}: {}", lock_path.native(), std::strerror(errno)));
  }
  narrow_lock_file(handle.get(), mode);
  auto lock_error = [&] {
    return Result::failure(
        fmt::format("cannot lock {}: {}", lock_path.native(), std::strerror(errno)));
  };
  auto held_by_another = [] { return errno == EAGAIN || errno == EACCES; };
  if (!others_waiting(handle.get())) {
    if (try_lock_byte(handle.get(), F_WRLCK, kLockByte)) return handle;
    if (!held_by_another()) return lock_error();
  }
  // Waiting: marked by the shared lock on the waiting byte until the lock is had or the wait
  // ends (closing the descriptor drops the mark).
  (void)try_lock_byte(handle.get(), F_RDLCK, kWaitingByte);
  const std::chrono::milliseconds wait = store_fs().lock_wait;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return Result::failure(fmt::format("another process held {} for more than {} ms",
                                         lock_path.native(), wait.count()));
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(poll_pause(), deadline - now));
    if (try_lock_byte(handle.get(), F_WRLCK, kLockByte)) break;
    if (!held_by_another()) return lock_error();
  }
  (void)try_lock_byte(handle.get(), F_UNLCK, kWaitingByte);
  return handle;
}

}  // namespace qor_part_preferences::detail
