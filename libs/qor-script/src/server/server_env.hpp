#pragma once
// The server's settings as the environment gives them, and starting its thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qor_script {

struct ServerEnv {
  std::uint16_t port = 0;
  std::string token;
  friend bool operator==(const ServerEnv&, const ServerEnv&) = default;
};

// QORSCRIPT_PORT (optional "+", then decimal digits, at most 65535) and QORSCRIPT_TOKEN, both
// set and UTF-8; otherwise none. A token that is empty, or white space alone, is refused with an
// ERROR line naming it.
std::optional<ServerEnv> server_env();

// Runs `body` on a new detached thread; throws std::system_error when no thread can be made.
using ThreadStarter = std::function<void(std::function<void()> body)>;
void start_detached(std::function<void()> body);

// Starts the server thread through `start`. When no thread can be made, logs ERROR on
// "qor_script" and returns false: the program goes on without automation.
bool start_server_thread(ServerEnv env, const ThreadStarter& start = &start_detached);

}  // namespace qor_script
