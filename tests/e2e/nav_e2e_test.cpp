// The navigation program started as a process and driven over automation: the navigation view's
// search field hands what is typed to the application, and a section's own page waits on the
// section's gate, comes with it and goes when it closes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "automated_program.hpp"
#include "program_test.hpp"
#include "qor_testing/script_client.hpp"

namespace {

using namespace std::chrono_literals;
using qor_e2e::AutomatedProgram;
using qor_e2e::kToken;

class NavProgram : public qor_e2e::ProgramTest {
 protected:
  NavProgram() : ProgramTest(QOR_NAV_PROGRAM, "open_note") {}
};

TEST_F(NavProgram, TheSearchFieldHandsTheTextToTheApplication) {
  EXPECT_EQ(step(R"({"op":"assert_text","id":"search_echo","text":"query: "})"), "ok");
  EXPECT_EQ(step(R"({"op":"toolbar","item":"qor::search","text":"groceries"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_text","id":"search_echo","text":"query: groceries"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_native","id":"search_echo","text":"query: groceries"})"), "ok");
}

TEST_F(NavProgram, TheSectionsPageWaitsOnTheGateAndComesAndGoesWithIt) {
  EXPECT_EQ(step(R"({"op":"assert_missing","id":"note_page"})"), "ok");
  EXPECT_EQ(step(R"({"op":"tap","id":"open_note"})"), "ok");
  EXPECT_EQ(step(R"({"op":"wait_for","id":"note_page","timeout_secs":10})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_native","id":"note_page","text":"The note"})"), "ok");
  EXPECT_EQ(step(R"({"op":"tap","id":"close_note"})"), "ok");
  EXPECT_EQ(step(R"({"op":"wait_idle"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_missing","id":"note_page"})"), "ok");
}

}  // namespace
