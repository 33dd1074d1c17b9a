// Arbitrary bus replies during authentication and the Hello exchange that follows it.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "dbus/auth_impl.hpp"
#include "qor/process.hpp"
#include "qor_platform_linux/dbus_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole reply must fit in the socket's buffer before the client reads it.
  if (size > 65536) return 0;
  qor::ignore_sigpipe();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  int buffer = 1 << 20;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t sent = ::send(fds[1], data + done, size - done, MSG_NOSIGNAL);
    if (sent <= 0) break;
    done += static_cast<std::size_t>(sent);
  }
  ::shutdown(fds[1], SHUT_WR);
  // The whole reply is already there, so a short deadline only cuts a stalled read short.
  auto deadline = qor_platform_linux::detail::Clock::now() + std::chrono::milliseconds(200);
  if (qor_platform_linux::detail::authenticate(fds[0], deadline).ok()) {
    (void)qor_platform_linux::detail::bus_hello(fds[0], fds[0], deadline);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}
