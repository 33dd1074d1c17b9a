// The fixture of the small programs' tests.
#include "program_test.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace qor_e2e {

using namespace std::chrono_literals;

// `env_` is declared before `program_`, so it already exists when `program_`'s initializer calls
// `set_env_then`; keep that order. `ready_id_` and `version_` are not yet built at that point.
ProgramTest::ProgramTest(const char* path, std::string ready_id, const ProgramEnv& env,
                         std::string version)
    : program_(set_env_then(path, env), 90000, /*fast=*/true),
      ready_id_(std::move(ready_id)),
      version_(std::move(version)) {}

std::string ProgramTest::set_env_then(const char* path, const ProgramEnv& env) {
  for (const auto& [name, value] : env) env_.set(name, value);
  return path;
}

void ProgramTest::SetUp() {
  ASSERT_TRUE(program_.started());
  client_ = program_.connect();
  ASSERT_NE(client_, nullptr);
  // The 20 s wait is shorter than the 40 s `request` allows, leaving time for a reply that reports
  // the timeout.
  const std::optional<std::string> reply =
      request(fmt::format(R"({{"op":"wait_for","id":"{}","timeout_secs":20}})", ready_id_));
  // With exceptions off, a missing reply parses as a discarded value, so the assertion below fails
  // with the program's error output instead of throwing.
  const nlohmann::json parsed = nlohmann::json::parse(reply.value_or(""), nullptr, false);
  ASSERT_TRUE(parsed.is_object() && parsed.value("ok", false))
      << reply.value_or("(no reply)") << "\n"
      << program_.err();
}

// The quit button closes every window and quits; its reply may not come back.
void ProgramTest::TearDown() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, when `client_` may still be
  // null.
  if (client_) {
    client_->send_request(kToken, R"({"op":"tap","id":"quit"})");
    client_->read_line(5s);
    client_->close();
  }
  expect_clean_exit(program_, version_);
}

std::optional<std::string> ProgramTest::request(std::string_view json) {
  return client_->request(kToken, json, 40s);
}

std::string ProgramTest::step(std::string_view json) {
  const std::optional<std::string> line = request(json);
  if (!line) return "(no reply to " + std::string(json) + ")";
  const nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
  if (reply.is_discarded()) return "(not JSON: " + *line + ")";
  // `{"ok":false,"error":"no element"}` gives "no element"; `{"ok":false}` gives "(no error)".
  return reply.value("ok", false) ? "ok" : reply.value("error", std::string("(no error)"));
}

}  // namespace qor_e2e
