#pragma once
// A blocking loopback client for automation lines, with time-outs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor/unique_fd.hpp"

namespace qor_testing {

class ScriptClient {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error when the connection is refused.
  explicit ScriptClient(std::uint16_t port);

  // Sends `bytes` as they are (no "\n" added); false when the peer is gone.
  bool send(std::string_view bytes);
  // Sends {"token":…,"step":…} and a "\n"; `step_json` is the step's JSON text.
  bool send_request(std::string_view token, std::string_view step_json);
  // The next line without its "\n", or none when the time-out passed or the peer closed first.
  std::optional<std::string> read_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // send_request, then read_line.
  std::optional<std::string> request(std::string_view token, std::string_view step_json,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the peer closes the connection within `timeout` (lines still buffered are
  // dropped).
  bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Closes the connection now.
  void close() noexcept { socket_.reset(); }

 private:
  // Reads what is available within `timeout`; false on time-out or end of stream.
  bool fill(std::chrono::steady_clock::time_point deadline);

  qor::UniqueFd socket_;
  std::string pending_;
  bool peer_closed_ = false;
};

// A JSON string literal of `text` (quotes and escapes added).
std::string json_quote(std::string_view text);

}  // namespace qor_testing
