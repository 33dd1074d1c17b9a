#pragma once

// A scripted bus on a listening socket in the abstract namespace: the tests play the bus's side
// of the handshake and of the messages after it, byte by byte.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "qor_platform_linux/dbus_connection.hpp"
#include "qor_platform_linux/dbus_session.hpp"

namespace qor_platform_linux::test_support {

class FakeBus {
 public:
  FakeBus() {
    static std::atomic<int> counter{0};
    name_ = fmt::format("qor-fake-bus-{}-{}", ::getpid(), counter++);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name_.data(), name_.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0) {
      throw std::runtime_error("fake bus cannot listen");
    }
  }
  ~FakeBus() {
    if (thread_.joinable()) thread_.join();
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
  }
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

  std::string address() const { return "unix:abstract=" + name_; }

  // Accepts one client on a thread of its own and runs `script` with the accepted socket.
  void serve(std::function<void(int)> script) {
    thread_ = std::thread([this, script = std::move(script)] {
      peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer_ >= 0) script(peer_);
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  int peer() const { return peer_; }
  void close_peer() {
    ::close(peer_);
    peer_ = -1;
  }

  // Reads up to and including the next CR LF (or until the client stops sending).
  static std::string read_line(int fd) {
    std::string line;
    char byte = 0;
    while (!line.ends_with("\r\n") && ::recv(fd, &byte, 1, 0) == 1) line.push_back(byte);
    return line;
  }
  // Writes every byte; false once the client has gone.
  static bool write(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  static bool write_message(int fd, DbusMessage message) {
    auto bytes = build_message(message);
    if (!bytes.ok()) throw std::runtime_error(bytes.error().text);
    return write(fd, {reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()});
  }
  // Reads exactly one framed message.
  static std::vector<std::uint8_t> read_frame(int fd) {
    std::vector<std::uint8_t> bytes(16);
    auto read_exact = [&](std::size_t from) {
      for (std::size_t done = from; done < bytes.size();) {
        ssize_t got = ::recv(fd, bytes.data() + done, bytes.size() - done, 0);
        if (got <= 0) throw std::runtime_error("fake bus: the client ended the stream");
        done += static_cast<std::size_t>(got);
      }
    };
    read_exact(0);
    auto total = framed_length(std::span<const std::uint8_t, 16>(bytes.data(), 16));
    if (!total.ok()) throw std::runtime_error(total.error().to_text());
    bytes.resize(total.value());
    read_exact(16);
    return bytes;
  }
  static DbusMessage read_message(int fd) {
    auto message = parse_message(read_frame(fd));
    if (!message.ok()) throw std::runtime_error(message.error().to_text());
    return std::move(message).value();
  }

  // The whole happy handshake: AUTH accepted, Hello answered with `unique_name`. Returns the
  // bytes the client sent before BEGIN.
  static std::string accept_client(int fd, std::string_view unique_name) {
    std::string seen;
    char zero = 1;
    if (::recv(fd, &zero, 1, 0) == 1) seen.push_back(zero);
    seen += read_line(fd);
    write(fd, "OK 0123456789abcdef\r\n");
    seen += read_line(fd);
    DbusMessage hello = read_message(fd);
    DbusMessage reply = new_method_return(hello, {string_value(unique_name)});
    reply.serial = 1;
    reply.sender = "org.freedesktop.DBus";
    write_message(fd, reply);
    return seen;
  }

  // Connects a client through the happy handshake; the bus side is then peer().
  DbusConnection connect(std::string unique_name = ":1.7") {
    serve([unique_name](int fd) { accept_client(fd, unique_name); });
    auto connection = connect_and_authenticate(address());
    join();
    if (!connection.ok()) throw std::runtime_error(connection.error().to_text());
    return std::move(connection).value();
  }

 private:
  std::string name_;
  int listener_ = -1;
  int peer_ = -1;
  std::thread thread_;
};

// Waits up to `limit` for `done` to hold.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace qor_platform_linux::test_support
