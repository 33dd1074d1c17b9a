// Socket reads and writes bounded by deadlines.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "dbus/socket_io_impl.hpp"
#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux::detail {

// Socket calls are made non-blocking per call, and waiting happens only in poll, bounded by an
// absolute deadline. read_some tries recv first and calls wait_ready only when nothing has
// arrived; read_one_frame uses it through read_until, first for the 16-byte head and then for the
// length that head gives. Because the same deadline is passed down, a slow sender can't extend the
// limit by trickling bytes. send_now never waits.
DbusResult<qor::Unit> wait_ready(int fd, short events, Deadline deadline) {
  using R = DbusResult<qor::Unit>;
  while (true) {
    // Rounding up keeps a remainder of 0.4 ms from becoming 0, which would report the timeout
    // early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return R::failure(DbusError::timed_out());
    pollfd entry{fd, events, 0};
    // The cap makes the value fit poll's int. When poll returns 0 or is interrupted, the loop
    // recomputes what is left.
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready > 0) return qor::Unit{};
    if (ready < 0 && errno != EINTR) return R::failure(DbusError::os(errno));
  }
}

DbusResult<std::size_t> read_some(int fd, std::span<std::uint8_t> into, Deadline deadline) {
  using R = DbusResult<std::size_t>;
  while (true) {
    // Data already waiting is returned even when the deadline has passed.
    ssize_t got = ::recv(fd, into.data(), into.size(), MSG_DONTWAIT);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) return R::failure(DbusError::closed());
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return R::failure(DbusError::os(errno));
    auto ready = wait_ready(fd, POLLIN, deadline);
    if (!ready.ok()) return R::failure(ready.error());
  }
}

long send_now(int fd, std::span<const std::uint8_t> bytes) noexcept {
  while (true) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // could end the process.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

namespace {

// Reads until `bytes` holds `total` bytes, growing it with what arrives (at most doubling).
DbusResult<qor::Unit> read_until(int fd, std::vector<std::uint8_t>& bytes, std::size_t& have,
                                 std::size_t total, Deadline deadline) {
  constexpr std::size_t kStep = 64 * 1024;
  while (have < total) {
    // For a total of 200000 with 16 bytes read, the buffer grows to 65552, then 131104, then
    // 200000, each time only once it is full.
    if (bytes.size() == have) bytes.resize(std::min(total, have + std::max(kStep, have)));
    auto got = read_some(fd, std::span(bytes).subspan(have, bytes.size() - have), deadline);
    if (!got.ok()) {
      // A frame is still owed here, so the end of the stream becomes an Io error.
      if (got.error().kind != DbusErrorKind::Closed)
        return DbusResult<qor::Unit>::failure(got.error());
      return DbusResult<qor::Unit>::failure(DbusError::io("unexpected end of stream"));
    }
    have += got.value();
  }
  return qor::Unit{};
}

}  // namespace

DbusResult<std::vector<std::uint8_t>> read_one_frame(int fd, Deadline deadline) {
  using R = DbusResult<std::vector<std::uint8_t>>;
  std::vector<std::uint8_t> bytes(16);
  std::size_t have = 0;
  auto head = read_until(fd, bytes, have, 16, deadline);
  if (!head.ok()) return R::failure(head.error());
  auto total = framed_length(std::span<const std::uint8_t, 16>(bytes.data(), 16));
  if (!total.ok()) return R::failure(total.error());
  auto rest = read_until(fd, bytes, have, static_cast<std::size_t>(total.value()), deadline);
  if (!rest.ok()) return R::failure(rest.error());
  return bytes;
}

}  // namespace qor_platform_linux::detail
