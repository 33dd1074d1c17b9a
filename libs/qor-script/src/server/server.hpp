#pragma once
// The automation server: a loopback TCP listener serving one connection at a time, each request
// line answered through a ScriptSession.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qor/unique_fd.hpp"
#include "server/connection_writer.hpp"
#include "server/script_session.hpp"

namespace qor_script {

struct ServerSettings {
  std::uint16_t port = 0;  // 0: any free port (tests)
  std::string token;
  std::chrono::milliseconds first_bind_delay{300};
  std::chrono::milliseconds bind_retry_pause{250};
  std::chrono::milliseconds bind_deadline{15000};  // counted from the first attempt
  std::size_t max_line_bytes = kMaxRequestLineBytes;
};

// Makes the host of one connection around its writer.
using SessionHostFactory = std::function<std::unique_ptr<SessionHost>(SharedConnectionWriter)>;

// The host the program uses: steps go to the main thread through the bridge, "memory_watch"
// runs the connection's sampler.
std::unique_ptr<SessionHost> make_bridge_session_host(SharedConnectionWriter writer);

// The listening socket on 127.0.0.1 and its accept loop.
class ScriptListener {
 public:
  // Waits the first delay, then tries to bind until the deadline: WARN on "qor_script" at the
  // first failure only, ERROR and nullptr at the deadline.
  static std::unique_ptr<ScriptListener> open(const ServerSettings& settings);

  explicit ScriptListener(qor::UniqueFd socket) noexcept : socket_(std::move(socket)) {}

  // The bound port (the chosen one when the settings asked for 0).
  std::uint16_t port() const noexcept;

  // Accepts and serves connections one at a time until stop(); never throws.
  void serve(const ServerSettings& settings, const SessionHostFactory& make_host) noexcept;

  // Any thread: ends serve() (and the connection it is serving).
  void stop() noexcept;

 private:
  void serve_connection(int connection, std::string peer, const ServerSettings& settings,
                        const SessionHostFactory& make_host);

  qor::UniqueFd socket_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connection_fd_{-1};
};

// The body of the server thread: binds, then serves for the rest of the process's life.
// Returns only when binding failed.
void serve_script_connections(std::uint16_t port, std::string token);

}  // namespace qor_script
