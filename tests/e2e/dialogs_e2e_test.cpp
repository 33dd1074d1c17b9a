// The dialogs program started with scripted presentations: an alert and a file chooser answered
// over the socket by "respond", a mode change refused while one waits, and its two in-process
// tests listed and run by "tests" and "run_tests".
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "automated_program.hpp"
#include "program_test.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qor_e2e::AutomatedProgram;
using qor_e2e::kToken;

class DialogsProgram : public qor_e2e::ProgramTest {
 protected:
  DialogsProgram() : ProgramTest(QOR_DIALOGS_PROGRAM, "ask", {{"QOR_TEST_DIALOGS", "scripted"}}) {}
  json step(std::string_view line) {
    const std::optional<std::string> reply = request(line);
    if (!reply) return json{{"error", "(no reply)"}};
    return json::parse(*reply, nullptr, false);
  }
  bool ok(std::string_view line) {
    const json reply = step(line);
    EXPECT_TRUE(reply.value("ok", false)) << line << " → " << reply.dump();
    return reply.value("ok", false);
  }
};

TEST_F(DialogsProgram, RespondAnswersTheAlertAndTheFileChooser) {
  ok(R"({"op":"assert_not_presented"})");
  ok(R"({"op":"tap","id":"ask"})");
  ok(R"({"op":"assert_presented","title":"Delete Milk?"})");
  EXPECT_EQ(step(R"({"op":"dialog_mode","mode":"native"})").value("error", ""),
            "answer pending dialogs with respond before changing dialog_mode");
  ok(R"({"op":"respond","button":0})");
  ok(R"({"op":"assert_text","id":"answer","text":"button 0"})");

  ok(R"({"op":"tap","id":"open"})");
  ok(R"({"op":"assert_presented","title":"Open notes"})");
  ok(R"({"op":"respond","path":"notes.txt","button":3})");
  const json answer = step(R"({"op":"assert_text","id":"answer","text":""})");
  const std::string text = answer.value("error", "");
  // The bare name is joined to the program's base directory, an absolute path.
  EXPECT_NE(text.find(R"(found "path /)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(/notes.txt")"), std::string::npos) << text;
  ok(R"({"op":"assert_not_presented"})");
}

TEST_F(DialogsProgram, RegisteredTestsAreListedAndRun) {
  const json listed = step(R"({"op":"tests"})");
  EXPECT_EQ(listed["data"], json::parse(R"([
      {"kind":"headless","name":"answers-the-alert","proves":["dialogs"],"requires":[]},
      {"kind":"headless","name":"fails-on-purpose","proves":["dialogs"],"requires":[]}])"));

  const json report = step(R"({"op":"run_tests","shots":"never","timeout_secs":30})");
  ASSERT_TRUE(report.value("ok", false)) << report.dump();
  const json& rows = report["data"]["tests"];
  ASSERT_EQ(rows.size(), 2U) << report.dump();
  EXPECT_EQ(rows[0]["verdict"], "pass") << rows[0].dump();
  EXPECT_EQ(rows[1]["verdict"], "fail");
  EXPECT_EQ(rows[1]["message"], "on purpose");
  EXPECT_EQ(report["data"]["caps"].size(), 90U);
  ok(R"({"op":"assert_text","id":"answer","text":"button 1"})");
}

}  // namespace
