// Arbitrary bytes from the bus into a live connection: the reader thread frames, routes and
// answers them (calls to an exported object, signals to a handler, replies to a waiting call)
// until the stream ends.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "dbus/connection_impl.hpp"
#include "qor/process.hpp"

namespace {

using namespace qor_platform_linux;

qor::UniqueFd duplicate(int fd) { return qor::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

void wire_up(const DbusConnection& connection) {
  (void)connection.export_object(
      "/o", qor::share_fn<ObjectReply(const IncomingCall&)>([](const IncomingCall& call) {
        if (call.member == "Fail") return ObjectReply(unknown_method_error(call));
        return ObjectReply(call.args);
      }));
  connection.add_match_handler(MatchRule{},
                               qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                   [](const DbusConnection& c, const DbusMessage& message) {
                                     (void)c.emit_signal("/o", "org.x", "Echo", message.body);
                                   }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::ignore_sigpipe();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  qor::UniqueFd bus(fds[1]);
  qor::UniqueFd client(fds[0]);
  qor::UniqueFd reader = duplicate(client.get());
  qor::UniqueFd shutdown = duplicate(client.get());
  auto started =
      detail::start_connection(std::move(reader), std::move(client), std::move(shutdown), ":1.1");
  if (!started.ok()) return 0;
  DbusConnection connection = std::move(started).value();
  wire_up(connection);
  // A call whose reply may be among the bytes (its serial is 2, the first the counter gives).
  std::thread caller([&] {
    (void)connection.call_blocking("org.x", "/p", "org.x", "Ask", {},
                                   std::chrono::milliseconds(200));
  });

  // The bus side writes the input and reads what the client sends back, so neither stalls.
  std::size_t done = 0;
  std::uint8_t sink[65536];
  if (size == 0) ::shutdown(bus.get(), SHUT_WR);
  while (true) {
    short events = POLLIN | (done < size ? POLLOUT : 0);
    pollfd entry{bus.get(), events, 0};
    if (::poll(&entry, 1, -1) < 0) break;
    if (entry.revents & POLLOUT) {
      ssize_t sent = ::send(bus.get(), data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) done += static_cast<std::size_t>(sent);
      if (sent < 0 && errno != EAGAIN) done = size;
      if (done == size) ::shutdown(bus.get(), SHUT_WR);
    }
    if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
      // Ends when the client has closed its side.
      if (::recv(bus.get(), sink, sizeof sink, MSG_DONTWAIT) == 0) break;
    }
  }
  caller.join();
  return 0;
}
