// The handshake on a fresh bus socket: SASL EXTERNAL, then Hello, then the connection. One
// deadline bounds all of it, however the bus trickles or floods.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "dbus/auth_impl.hpp"
#include "dbus/connection_impl.hpp"
#include "qor/process.hpp"
#include "qor/unique_fd.hpp"
#include "qor/utf8.hpp"
#include "qor_platform_linux/dbus_session.hpp"

namespace qor_platform_linux {
namespace {

using detail::Deadline;

DbusResult<qor::Unit> write_line(int fd, std::string_view bytes) {
  if (qor::write_all(fd, bytes)) return qor::Unit{};
  // A send time-out shows as EAGAIN: the bus stopped reading during the handshake.
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    return DbusResult<qor::Unit>::failure(DbusError::timed_out());
  }
  return DbusResult<qor::Unit>::failure(DbusError::os(errno));
}

// Bounds each blocking write of the handshake; 0 clears it.
DbusResult<qor::Unit> set_send_timeout(int fd, long seconds) {
  timeval timeout{};
  timeout.tv_sec = seconds;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    return DbusResult<qor::Unit>::failure(DbusError::os(errno));
  }
  return qor::Unit{};
}

std::optional<uid_t> own_user_id() {
  struct stat info {};
  if (::stat("/proc/self", &info) != 0) return std::nullopt;
  return info.st_uid;
}

// "OK" or "DATA" alone, or followed by a space and more.
bool is_reply(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  return line.size() == word.size() || line[word.size()] == ' ';
}

// Runs the handshake after the AUTH line; success means BEGIN was written.
DbusResult<qor::Unit> negotiate(int fd, Deadline deadline) {
  using R = DbusResult<qor::Unit>;
  bool data_sent = false;
  while (true) {
    auto line = detail::read_auth_line(fd, deadline);
    if (!line.ok()) return R::failure(line.error());
    if (is_reply(line.value(), "OK")) return write_line(fd, "BEGIN\r\n");
    if (!data_sent && is_reply(line.value(), "DATA")) {
      auto written = write_line(fd, "DATA\r\n");
      if (!written.ok()) return written;
      data_sent = true;
      continue;
    }
    (void)write_line(fd, "CANCEL\r\n");
    return R::failure(DbusError::auth(std::move(line).value()));
  }
}

DbusResult<qor::UniqueFd> duplicate(int fd) {
  qor::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return DbusResult<qor::UniqueFd>::failure(DbusError::os(errno));
  return copy;
}

Deadline handshake_deadline() { return detail::Clock::now() + detail::kHandshakeTimeout; }

// A time-out of any step of the handshake says so: there was no call to time out.
template <class T>
DbusResult<T> in_handshake(DbusResult<T> result) {
  if (!result.ok() && result.error().kind == DbusErrorKind::TimedOut) {
    return DbusResult<T>::failure(DbusError::handshake_timed_out());
  }
  return result;
}

}  // namespace

namespace detail {

DbusResult<qor::Unit> authenticate(int fd, Deadline deadline) {
  auto written = write_line(fd, std::string_view("\0", 1));
  if (written.ok()) written = write_line(fd, auth_line(own_user_id()));
  if (!written.ok()) return written;
  return negotiate(fd, deadline);
}

std::string auth_line(std::optional<uid_t> uid) {
  if (!uid) return "AUTH EXTERNAL\r\n";
  std::string line = "AUTH EXTERNAL ";
  for (char digit : std::to_string(*uid)) line += fmt::format("{:02x}", digit);
  line += "\r\n";
  return line;
}

DbusResult<std::string> read_auth_line(int fd, Deadline deadline) {
  using R = DbusResult<std::string>;
  std::string line;
  while (true) {
    if (line.size() >= 2 && line.ends_with("\r\n")) {
      line.resize(line.size() - 2);
      if (!qor::utf8_valid(line)) return R::failure(DbusError::auth("reply is not text"));
      return line;
    }
    if (line.size() > 1024) return R::failure(DbusError::auth("overlong reply line"));
    // One byte at a time: nothing after the line's end may be consumed.
    std::uint8_t byte = 0;
    auto got = read_some(fd, std::span(&byte, 1), deadline);
    if (!got.ok()) return R::failure(got.error());
    line.push_back(static_cast<char>(byte));
  }
}

DbusResult<std::string> bus_hello(int writer, int reader, Deadline deadline) {
  using R = DbusResult<std::string>;
  DbusMessage hello = new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "Hello", {});
  hello.serial = 1;
  auto bytes = build_message(hello);
  if (!bytes.ok()) return R::failure(bytes.error());
  auto written = write_line(
      writer, {reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()});
  if (!written.ok()) return R::failure(written.error());
  while (true) {
    auto frame = read_one_frame(reader, deadline);
    if (!frame.ok()) return R::failure(frame.error());
    auto message = parse_message(frame.value());
    if (!message.ok()) return R::failure(message.error());
    const DbusMessage& reply = message.value();
    if (reply.reply_serial != 1u) continue;
    if (reply.message_type == MessageType::Error) {
      return R::failure(DbusError::remote(reply.error_name.value_or(""), ""));
    }
    if (!reply.body.empty()) {
      if (const auto* name = reply.body.front().get_if<std::string>()) return *name;
    }
    return R::failure(DbusError::protocol("Hello returned no name"));
  }
}

}  // namespace detail

DbusResult<std::string> read_auth_line(int fd) {
  return in_handshake(detail::read_auth_line(fd, handshake_deadline()));
}

DbusResult<std::string> bus_hello(int writer, int reader) {
  return in_handshake(detail::bus_hello(writer, reader, handshake_deadline()));
}

DbusResult<DbusConnection> connect_and_authenticate(std::string_view address) {
  using R = DbusResult<DbusConnection>;
  const Deadline deadline = handshake_deadline();
  // Writes on the socket must fail with EPIPE, not end the program, when the bus goes away.
  qor::ignore_sigpipe();
  auto connected = connect_address(address);
  if (!connected.ok()) return R::failure(connected.error());
  qor::UniqueFd socket(connected.value());

  auto timeout = set_send_timeout(socket.get(), detail::kHandshakeTimeout.count());
  if (!timeout.ok()) return R::failure(timeout.error());
  auto negotiated = in_handshake(detail::authenticate(socket.get(), deadline));
  if (!negotiated.ok()) return R::failure(negotiated.error());

  qor::UniqueFd copies[3];  // reader, shutdown handle, Hello reader
  for (qor::UniqueFd& copy : copies) {
    auto made = duplicate(socket.get());
    if (!made.ok()) return R::failure(made.error());
    copy = std::move(made).value();
  }
  auto name = in_handshake(detail::bus_hello(socket.get(), copies[2].get(), deadline));
  if (!name.ok()) return R::failure(name.error());
  auto cleared = set_send_timeout(socket.get(), 0);
  if (!cleared.ok()) return R::failure(cleared.error());

  copies[2].reset();
  return detail::start_connection(std::move(copies[0]), std::move(socket), std::move(copies[1]),
                                  std::move(name).value());
}

}  // namespace qor_platform_linux
