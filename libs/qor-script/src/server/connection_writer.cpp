#include "server/connection_writer.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace qor_script {

namespace {

// send() with MSG_NOSIGNAL keeps a closed peer from killing the process; pipes (tests) take
// plain writes.
bool send_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTSOCK) return qor::write_all(fd, bytes);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

bool ConnectionWriter::peer_hung_up() const noexcept {
  if (!fd_.valid()) return true;
  pollfd entry{fd_.get(), POLLRDHUP, 0};
  if (::poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool ConnectionWriter::write_line(std::string_view line) noexcept {
  const std::lock_guard lock(mutex_);
  if (!fd_.valid()) return false;
  return send_all(fd_.get(), line);
}

}  // namespace qor_script
