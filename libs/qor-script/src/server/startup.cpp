#include "qor_script/startup.hpp"

#include <exception>
#include <thread>
#include <utility>

#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "record/recorder.hpp"
#include "server/server.hpp"
#include "server/server_env.hpp"

namespace qor_script {

namespace {
constexpr std::string_view kStartupLog = "qor_script";
}  // namespace

std::optional<ServerEnv> server_env() {
  const std::optional<std::string> port_text = qor::env_text("QORSCRIPT_PORT");
  std::optional<std::string> token = qor::env_text("QORSCRIPT_TOKEN");
  if (!port_text || !token) return std::nullopt;
  const std::optional<std::uint16_t> port = qor::parse_int<std::uint16_t>(*port_text);
  if (!port) return std::nullopt;
  // An empty token would let any local user drive the application, and so would one of blanks
  // alone, which a script that builds the variable from an unset one easily makes, or one of
  // characters that show nothing (U+200B), which nobody reading the variable would notice.
  if (qor::shows_nothing(*token)) {
    qor::log(qor::Level::Error, kStartupLog,
             "qor-script: QORSCRIPT_TOKEN is empty — automation is not started");
    return std::nullopt;
  }
  return ServerEnv{*port, std::move(*token)};
}

void start_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

bool start_server_thread(ServerEnv env, const ThreadStarter& start) {
  try {
    start([env = std::move(env)]() mutable {
      serve_script_connections(env.port, std::move(env.token));
    });
    return true;
  } catch (const std::exception& error) {
    qor::log(qor::Level::Error, kStartupLog,
             "qor-script: could not start the server thread: {} — this app has NO qorscript "
             "engine",
             error.what());
    return false;
  }
}

void start_script_from_env() {
  if (std::optional<std::string> path = qor::env_bytes("QOR_RECORD"); path && !path->empty()) {
    start_recording(std::move(*path));
  }
  if (qor::env_text("QOR_LOG_ACTIONS") == "1") enable_action_log();
  if (std::optional<ServerEnv> env = server_env()) start_server_thread(std::move(*env));
}

}  // namespace qor_script
