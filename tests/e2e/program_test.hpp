#pragma once
// The fixture of the small programs' tests: the program started, connected and showing its first
// element before each case; its "quit" button pressed and a clean exit expected after it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automated_program.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"

namespace qor_e2e {

using ProgramEnv = std::vector<std::pair<std::string, std::string>>;

class ProgramTest : public ::testing::Test {
 protected:
  // `env` is set before the program starts, so that it inherits it; `ready_id` is the element
  // whose showing says the program is up; `version` is the one its clean exit names.
  ProgramTest(const char* path, std::string ready_id, const ProgramEnv& env = {},
              std::string version = "0.5.0");

  void SetUp() override;
  void TearDown() override;

  // The reply line to `json`; none when none came within 40 s.
  std::optional<std::string> request(std::string_view json);

  // The step's outcome: "ok", or the failure's text.
  std::string step(std::string_view json);

  qor_testing::ScopedEnv env_;
  AutomatedProgram program_;
  std::unique_ptr<qor_testing::ScriptClient> client_;

 private:
  std::string set_env_then(const char* path, const ProgramEnv& env);

  std::string ready_id_;
  std::string version_;
};

}  // namespace qor_e2e
