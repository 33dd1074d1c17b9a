/*
 * Connects to a port on the loopback interface and exchanges newline-terminated lines over it.
 * Requests go out as one JSON object per line; incoming bytes gather in pending_, from which
 * read_line cuts one line at a time. read_line and wait_closed share fill, which waits for data
 * until a deadline and notes the end of the connection in peer_closed_.
 */
#include "qor_testing/script_client.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "qor/json_writer.hpp"

namespace qor_testing {

ScriptClient::ScriptClient(std::uint16_t port)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!socket_.valid()) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(fmt::format("connect 127.0.0.1:{}: {}", port, std::strerror(errno)));
  }
}

// The socket may take just part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer
// into a false result instead of a SIGPIPE, which by default ends the process.
bool ScriptClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// step_json goes in unquoted, so it must already be valid JSON on a single line.
bool ScriptClient::send_request(std::string_view token, std::string_view step_json) {
  return send(fmt::format(R"({{"token":{},"step":{}}})", json_quote(token), step_json) + "\n");
}

// True means try again, not that data came: an interrupted wait also returns true, and the next
// call works out the time left anew. False means timeout, error or closed.
bool ScriptClient::fill(std::chrono::steady_clock::time_point deadline) {
  if (peer_closed_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd waiting{socket_.get(), POLLIN, 0};
  const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  char buffer[65536];
  const ssize_t count = ::recv(socket_.get(), buffer, sizeof buffer, 0);
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) {
    peer_closed_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(count));
  return true;
}

std::optional<std::string> ScriptClient::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      // Bytes after the newline stay for the next call.
      pending_.erase(0, newline + 1);
      return line;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

std::optional<std::string> ScriptClient::request(std::string_view token, std::string_view step_json,
                                                 std::chrono::milliseconds timeout) {
  if (!send_request(token, step_json)) return std::nullopt;
  return read_line(timeout);
}

// Throws away what arrives, since the end of the connection is what matters; a timeout gives
// false.
bool ScriptClient::wait_closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fill(deadline)) pending_.clear();
  return peer_closed_;
}

std::string json_quote(std::string_view text) {
  std::string out;
  qor::JsonWriter(out).string(text);
  return out;
}

}  // namespace qor_testing
