/*
 * Writes lines to one descriptor, either waiting until the whole line is out or sending what the
 * socket takes now and keeping the rest in kept_. Kept bytes belong to earlier lines, so both
 * paths put them ahead of newer ones: the waiting calls drain kept_ first, and the non-waiting
 * call appends to it. One mutex covers the sends and kept_ together.
 */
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

// What the socket takes now without waiting: the count, or -1 when the connection failed.
long send_now(int fd, std::string_view bytes) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent =
        ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (errno == EINTR) continue;
    // A full socket buffer is not a failure: if 60 of 100 bytes went out, 60 is returned and the
    // caller keeps the other 40.
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    // Pipes (tests) take plain writes.
    if (errno == ENOTSOCK)
      return qor::write_all(fd, bytes.substr(done)) ? static_cast<long>(bytes.size()) : -1;
    return -1;
  }
  return static_cast<long>(done);
}

}  // namespace

bool ConnectionWriter::peer_hung_up() const noexcept {
  if (!fd_.valid()) return true;
  pollfd entry{fd_.get(), POLLRDHUP, 0};
  // A poll() that fails counts as "not hung up", the same as one with nothing to report.
  if (::poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool ConnectionWriter::flush_locked() noexcept {
  if (kept_.empty()) return true;
  const bool sent = send_all(fd_.get(), kept_);
  // Cleared even when the send failed, since part of these bytes may already be out and sending
  // them again would garble the stream.
  kept_.clear();
  return sent;
}

bool ConnectionWriter::write_line(std::string_view line) noexcept {
  const std::lock_guard lock(mutex_);
  if (!fd_.valid()) return false;
  return flush_locked() && send_all(fd_.get(), line);
}

bool ConnectionWriter::write_line_without_waiting(std::string_view line) noexcept {
  const std::lock_guard lock(mutex_);
  if (!fd_.valid()) return false;
  // With older bytes still kept, sending directly would put this line ahead of them, perhaps
  // inside an unfinished line.
  if (kept_.empty()) {
    const long sent = send_now(fd_.get(), line);
    if (sent < 0) return false;
    line.remove_prefix(static_cast<std::size_t>(sent));
    if (line.empty()) return true;
  }
  try {
    kept_.append(line);
  } catch (...) {
    return false;
  }
  return true;
}

bool ConnectionWriter::flush() noexcept {
  const std::lock_guard lock(mutex_);
  if (!fd_.valid()) return false;
  return flush_locked();
}

}  // namespace qor_script
