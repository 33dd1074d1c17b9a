// The handshake on a fresh bus socket: SASL EXTERNAL, then Hello, then the connection.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "qor/utf8.hpp"
#include "qor_platform_linux/dbus_session.hpp"

namespace qor_platform_linux {
namespace {

// Closes the descriptors it holds unless they are released.
class FdSet {
 public:
  FdSet() = default;
  FdSet(const FdSet&) = delete;
  FdSet& operator=(const FdSet&) = delete;
  ~FdSet() {
    for (int fd : fds_) ::close(fd);
  }
  void add(int fd) { fds_.push_back(fd); }
  void release() { fds_.clear(); }

 private:
  std::vector<int> fds_;
};

DbusResult<qor::Unit> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent >= 0) {
      done += static_cast<std::size_t>(sent);
    } else if (errno != EINTR) {
      return DbusResult<qor::Unit>::failure(DbusError::os(errno));
    }
  }
  return qor::Unit{};
}

DbusResult<qor::Unit> set_receive_timeout(int fd, long seconds) {
  timeval timeout{};
  timeout.tv_sec = seconds;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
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
DbusResult<qor::Unit> negotiate(int fd) {
  using R = DbusResult<qor::Unit>;
  bool data_sent = false;
  while (true) {
    auto line = read_auth_line(fd);
    if (!line.ok()) return R::failure(line.error());
    if (is_reply(line.value(), "OK")) return write_all(fd, "BEGIN\r\n");
    if (!data_sent && is_reply(line.value(), "DATA")) {
      auto written = write_all(fd, "DATA\r\n");
      if (!written.ok()) return written;
      data_sent = true;
      continue;
    }
    (void)write_all(fd, "CANCEL\r\n");
    return R::failure(DbusError::auth(std::move(line).value()));
  }
}

DbusResult<int> duplicate(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return DbusResult<int>::failure(DbusError::os(errno));
  return copy;
}

}  // namespace

namespace detail {

DbusResult<qor::Unit> authenticate(int fd) {
  auto written = write_all(fd, std::string_view("\0", 1));
  if (written.ok()) written = write_all(fd, auth_line(own_user_id()));
  if (!written.ok()) return written;
  return negotiate(fd);
}

std::string auth_line(std::optional<uid_t> uid) {
  if (!uid) return "AUTH EXTERNAL\r\n";
  std::string line = "AUTH EXTERNAL ";
  for (char digit : std::to_string(*uid)) line += fmt::format("{:02x}", digit);
  line += "\r\n";
  return line;
}

}  // namespace detail

DbusResult<std::string> read_auth_line(int fd) {
  using R = DbusResult<std::string>;
  std::string line;
  while (true) {
    if (line.size() >= 2 && line.ends_with("\r\n")) {
      line.resize(line.size() - 2);
      if (!qor::utf8_valid(line)) return R::failure(DbusError::auth("reply is not text"));
      return line;
    }
    if (line.size() > 1024) return R::failure(DbusError::auth("overlong reply line"));
    char byte = 0;
    ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got == 1) {
      line.push_back(byte);
    } else if (got == 0) {
      return R::failure(DbusError::closed());
    } else if (errno != EINTR) {
      return R::failure(DbusError::os(errno));
    }
  }
}

DbusResult<std::string> bus_hello(int writer, int reader) {
  using R = DbusResult<std::string>;
  DbusMessage hello = new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "Hello", {});
  hello.serial = 1;
  auto bytes = build_message(hello);
  if (!bytes.ok()) return R::failure(bytes.error());
  auto written = write_all(
      writer, {reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()});
  if (!written.ok()) return R::failure(written.error());
  while (true) {
    auto frame = detail::read_frame(reader);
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

DbusResult<DbusConnection> connect_and_authenticate(std::string_view address) {
  using R = DbusResult<DbusConnection>;
  auto connected = connect_address(address);
  if (!connected.ok()) return R::failure(connected.error());
  int fd = connected.value();
  FdSet owned;
  owned.add(fd);

  auto timeout = set_receive_timeout(fd, 10);
  if (!timeout.ok()) return R::failure(timeout.error());
  auto negotiated = detail::authenticate(fd);
  if (!negotiated.ok()) return R::failure(negotiated.error());

  int copies[3] = {-1, -1, -1};  // reader, shutdown handle, Hello reader
  for (int& copy : copies) {
    auto made = duplicate(fd);
    if (!made.ok()) return R::failure(made.error());
    copy = made.value();
    owned.add(copy);
  }
  auto name = bus_hello(fd, copies[2]);
  if (!name.ok()) return R::failure(name.error());
  auto cleared = set_receive_timeout(fd, 0);
  if (!cleared.ok()) return R::failure(cleared.error());

  owned.release();
  ::close(copies[2]);
  return detail::start_connection(copies[0], fd, copies[1], std::move(name).value());
}

}  // namespace qor_platform_linux
