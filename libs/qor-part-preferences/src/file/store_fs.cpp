// The real system calls behind the store, and the seam that lets tests replace them.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "store_fs_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

// The C library's open is variadic, so its address does not fit the table's three-argument
// pointer; this wrapper does.
int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

timespec system_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

constexpr StoreFs kSystemFs{system_open, ::read,   ::write,    ::fsync,
                            ::rename,    ::linkat, system_now, std::chrono::seconds(5)};

// Set at compile time, so code run while other statics are initialised already finds a table.
constinit std::atomic<const StoreFs*> installed_fs{&kSystemFs};

}  // namespace

const StoreFs& store_fs() noexcept { return *installed_fs.load(std::memory_order_acquire); }

const StoreFs& system_store_fs() noexcept { return kSystemFs; }

// Only the pointer is kept: `fs` must outlive its use. The release here pairs with the acquire in
// store_fs, so a thread that sees the new table sees its fields filled.
const StoreFs* swap_store_fs_for_tests(const StoreFs* fs) noexcept {
  return installed_fs.exchange(fs ? fs : &kSystemFs, std::memory_order_acq_rel);
}

int open_file(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = store_fs().open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_file(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = store_fs().write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 sets no errno, yet append_store and place_file report errno as the cause.
      if (written == 0) errno = EIO;  // no progress: stop rather than spin
      return false;
    }
    // After 4 of 10 bytes, the next call gets the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace qor_part_preferences::detail
