// The items program started as a process and driven over automation: the acting arms change
// what the program shows, the undo stack restores it, the refusals name what was wrong, and the
// assertions read the GTK widgets; an autodrive script's shot right after a change shows it.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "automated_program.hpp"
#include "program_test.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"
#include "qor_testing/temp_dir.hpp"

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
class ItemsProgram : public qor_e2e::ProgramTest {
 protected:
  ItemsProgram() : ProgramTest(QOR_ITEMS_PROGRAM, "item_list") {}

  Outcome step(std::string_view json) {
    const std::optional<std::string> line = request(json);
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
  EXPECT_EQ(own, (std::vector<std::string>{"add_button", "field_kind", "field_name", "item_list",
                                           "item_title", "open_windows", "quit", "search",
                                           "tb_add"}));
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

// A PNG decoded by gdk-pixbuf, independently of the program's own encoder; null when unreadable.
struct Png {
  explicit Png(const std::filesystem::path& path)
      : pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {}
  ~Png() {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
  int width() const { return gdk_pixbuf_get_width(pixbuf); }
  int height() const { return gdk_pixbuf_get_height(pixbuf); }
  const guchar* at(int x, int y) const {
    return gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
           x * gdk_pixbuf_get_n_channels(pixbuf);
  }
  GdkPixbuf* pixbuf;
};

bool appears_within(const std::filesystem::path& path, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code error;
  while (!std::filesystem::exists(path, error)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The autodrive example run by the program itself: text typed into the search field, a tap that
// adds an item, and a shot right after that change. A shot first is the picture before it.
TEST(ItemsAutodrive, AShotRightAfterAChangeShowsTheChange) {
  const qor_testing::TempDir shots;
  const std::filesystem::path before = shots.path() / "before.png";
  const std::filesystem::path after = shots.path() / "after.png";
  qor_testing::ScopedEnv env;
  env.set("QOR_AUTODRIVE",
          "shot:" + before.string() + ";search:text:milk;add_button:tap;shot:" + after.string());
  AutomatedProgram program(QOR_ITEMS_PROGRAM, 90000, /*fast=*/true);
  ASSERT_TRUE(program.started());
  const std::unique_ptr<qor_testing::ScriptClient> client = program.connect();
  ASSERT_NE(client, nullptr);
  const auto step = [&](std::string_view json) {
    return client->request(kToken, json, 40s).value_or("(no reply)");
  };
  ASSERT_TRUE(appears_within(after, 30s)) << program.err();
  EXPECT_NE(step(R"({"op":"assert_text","id":"item_title:3","text":"milk"})").find(R"("ok":true)"),
            std::string::npos);

  // Frames from the failure text of a check that cannot pass: the tree's ("Qor", in the captured
  // content's coordinates) and the widget's ("native", in the window's).
  const auto frame_of = [&](std::string_view id) {
    const std::string text =
        step(R"({"op":"assert_frame","id":")" + std::string(id) +
             R"(","width":-1000,"height":-1000,"x":-1000,"y":-1000,"tolerance":0})");
    std::map<std::string, double> frame;
    const std::regex field(R"((Qor|native) (width|height|x|y) (-?[0-9.]+) )");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), field);
         it != std::sregex_iterator(); ++it) {
      frame[(*it)[1].str() + " " + (*it)[2].str()] = std::stod((*it)[3]);
    }
    EXPECT_EQ(frame.size(), 8u) << text;
    return frame;
  };
  std::map<std::string, double> list = frame_of("item_list");
  std::map<std::string, double> row = frame_of("item_title:3");

  const Png first(before);
  const Png second(after);
  ASSERT_NE(first.pixbuf, nullptr) << program.err();
  ASSERT_NE(second.pixbuf, nullptr) << program.err();
  ASSERT_EQ(first.width(), second.width());
  ASSERT_EQ(first.height(), second.height());
  // The new row's title in the captured content: where the list shows it, placed as the tree
  // places the list.
  const int left = static_cast<int>(row["native x"] - list["native x"] + list["Qor x"]);
  const int top = static_cast<int>(row["native y"] - list["native y"] + list["Qor y"]);
  const int right = std::min(second.width(), left + static_cast<int>(row["native width"]));
  const int bottom = std::min(second.height(), top + static_cast<int>(row["native height"]));
  ASSERT_LT(left, right);
  ASSERT_LT(top, bottom);
  int changed = 0;
  for (int y = std::max(top, 0); y < bottom; ++y) {
    for (int x = std::max(left, 0); x < right; ++x) {
      changed += std::memcmp(first.at(x, y), second.at(x, y), 3) != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 20) << "the new row's title is not in the shot taken right after the tap";
  EXPECT_EQ(program.err().find("qor autodrive"), std::string::npos) << program.err();

  client->send_request(kToken, R"({"op":"tap","id":"quit"})");
  client->read_line(5s);
  client->close();
  qor_e2e::expect_clean_exit(program);
}

}  // namespace
