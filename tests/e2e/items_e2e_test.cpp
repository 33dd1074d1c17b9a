// The items program started as a process and driven over automation: the acting arms change
// what the program shows, the undo stack restores it, the refusals name what was wrong, and the
// assertions read the GTK widgets.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "automated_program.hpp"
#include "qor_testing/script_client.hpp"

namespace {

using namespace std::chrono_literals;
using qor_e2e::AutomatedProgram;
using qor_e2e::kToken;

// A reply's outcome: what a test compares (id evidence and the animation flag left out).
struct Outcome {
  bool ok = false;
  std::string error;
  bool retryable = false;
  nlohmann::json data;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << (outcome.ok ? "ok" : "failed") << " error=\"" << outcome.error
             << "\" retryable=" << outcome.retryable << " data=" << outcome.data.dump();
}

Outcome success(nlohmann::json data = nullptr) { return {true, "", false, std::move(data)}; }
Outcome failure(std::string error, bool retryable) {
  return {false, std::move(error), retryable, nullptr};
}

// The items program, up with its list shown and a connection to it.
class ItemsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program_.started());
    client_ = program_.connect();
    ASSERT_NE(client_, nullptr);
    ASSERT_EQ(step(R"({"op":"wait_for","id":"item_list","timeout_secs":20})"), success())
        << program_.err();
  }
  // The program's quit button closes every window and quits; the reply may not come back.
  void TearDown() override {
    if (client_) {
      client_->send_request(kToken, R"({"op":"tap","id":"quit"})");
      client_->read_line(5s);
      client_->close();
    }
    qor_e2e::expect_clean_exit(program_);
  }

  Outcome step(std::string_view json) {
    const std::optional<std::string> line = client_->request(kToken, json, 40s);
    if (!line) return failure("(no reply to " + std::string(json) + ")", false);
    const nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
    if (reply.is_discarded()) return failure("(not JSON: " + *line + ")", false);
    Outcome outcome;
    outcome.ok = reply.value("ok", false);
    outcome.error = reply.value("error", "");
    outcome.retryable = reply.value("retryable", false);
    if (reply.contains("data")) outcome.data = reply["data"];
    return outcome;
  }

  // Quits by itself only long after a test's last step.
  AutomatedProgram program_{QOR_ITEMS_PROGRAM, 90000, /*fast=*/true};
  std::unique_ptr<qor_testing::ScriptClient> client_;
};

TEST_F(ItemsProgram, AToolbarItemAddsARowWhoseTitleFollowsTheNameFieldAndUndoRestoresIt) {
  EXPECT_EQ(step(R"({"op":"assert_text","id":"item_title:2","text":"Eggs"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_missing","id":"item_title:3"})"), success());
  EXPECT_EQ(step(R"({"op":"toolbar","item":"tb_add"})"), success());
  EXPECT_EQ(step(R"({"op":"wait_for","id":"item_title:3","timeout_secs":10})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"item_title:3","text":"Untitled"})"), success());

  // The new row is selected, so the name field edits it.
  EXPECT_EQ(step(R"({"op":"input","id":"field_name","text":"Milk"})"), success());
  EXPECT_EQ(step(R"({"op":"submit","id":"field_name"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"item_title:3","text":"Milk"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"field_name","text":"Milk"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_native","id":"field_name","text":"Milk"})"), success());

  // One undo takes back the whole edit, not a keystroke; the added row stays.
  EXPECT_EQ(step(R"({"op":"undo"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"item_title:3","text":"Untitled"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"field_name","text":""})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"item_title:2","text":"Eggs"})"), success());
}

TEST_F(ItemsProgram, RefusalsNameWhatIsWrongAndThePickerReadsBackItsChoice) {
  const std::vector<std::pair<std::string_view, Outcome>> refusals = {
      {R"({"op":"select","id":"field_kind","index":3})",
       failure(R"(select "field_kind": index 3 is out of range for 3 options)", false)},
      {R"({"op":"reorder","id":"item_list","from":0,"to":5})",
       failure(R"(reorder "item_list" 0->5: row index out of bounds)", false)},
      {R"({"op":"tree_move","id":"item_list","row":"1"})",
       failure(R"(tree_move "item_list": no tree at this node)", false)},
      {R"({"op":"undo"})", success()},
  };
  for (const auto& [json, expected] : refusals) EXPECT_EQ(step(json), expected) << json;

  // The selected item's kind, in the tree and on the drop-down.
  EXPECT_EQ(step(R"({"op":"assert_text","id":"field_kind","text":"Note"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_native","id":"field_kind","text":"Note"})"), success());
  EXPECT_EQ(step(R"({"op":"select","id":"field_kind","index":2})"), success());
  EXPECT_EQ(step(R"({"op":"assert_text","id":"field_kind","text":"Todo"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_native","id":"field_kind","text":"Todo"})"), success());
  EXPECT_EQ(step(R"({"op":"assert_native","id":"field_kind","text":"Idea"})"),
            failure(R"("field_kind": native text "Todo" ≠ expected "Idea")", true));
}

// A second application: the catalogue automation reads holds the program's own ids beside the
// framework's, and nothing of Loom's.
TEST_F(ItemsProgram, TheCatalogueHoldsTheProgramsOwnIdsAndNoneOfLooms) {
  const Outcome catalogue = step(R"({"op":"id_catalog"})");
  ASSERT_TRUE(catalogue.ok) << catalogue;
  std::vector<std::string> own;
  std::vector<std::string> packages;
  for (const nlohmann::json& entry : catalogue.data.at("declarations")) {
    const auto package = entry.at("package").get<std::string>();
    if (package == "qor-e2e-items") own.push_back(entry.at("family").get<std::string>());
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) {
      packages.push_back(package);
    }
  }
  EXPECT_EQ(own, (std::vector<std::string>{"field_kind", "field_name", "item_list", "item_title",
                                           "open_windows", "quit", "tb_add"}));
  std::sort(packages.begin(), packages.end());
  EXPECT_EQ(packages,
            (std::vector<std::string>{"qor-e2e-items", "qor-piece-settings", "qor-pieces"}));
  // The row titles answer to the program's keyed id.
  EXPECT_EQ(step(R"({"op":"assert_text","id":"item_title:1","text":"Bread"})"), success());
}

TEST_F(ItemsProgram, ThePreferencesKeyOpensItsWindowAndTheListIsLaidOutNatively) {
  EXPECT_EQ(step(R"({"op":"assert_no_placeholders"})"), success());
  // Both frames checked: the tree's and the widget's against the window's content.
  EXPECT_EQ(step(R"({"op":"assert_frame","id":"item_list","x":0,"y":0})"), success());
  EXPECT_EQ(step(R"({"op":"assert_frame","id":"item_list","x":5,"tolerance":0.5})"),
            failure(R"("item_list": Qor x 0.0 ≠ 5; native x 0.0 ≠ 5)", true));

  // The standard key opens the preferences window, with the settings' language picker in it.
  EXPECT_EQ(step(R"({"op":"menu","key":"qor_preferences"})"), success());
  EXPECT_EQ(step(R"({"op":"wait_for","id":"language_picker","timeout_secs":10})"), success());
}

}  // namespace
