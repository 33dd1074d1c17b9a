/*
 * Closes owned file descriptors and writes whole buffers to one.
 */
#include "qor/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace qor {

void UniqueFd::reset() noexcept {
  // fd_ is cleared before the close, so the same number cannot be closed twice.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// False also when no descriptor is held.
bool UniqueFd::close() noexcept {
  if (fd_ < 0) return false;
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take just part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace qor
