// Loom driven with real keys and clicks while a search is active: renaming an item to a name the
// search does not find keeps its row, its form, the selection and the focus in the Name field
// while it is typed, so every key lands in the name; then the row leaves the list once another row
// is chosen or the search changes, the store holds the whole name, and one undo takes it all back.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::search_rename_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr std::string_view kFruit =
    R"json([[1,"Apple",false,"Note","Blue"],[2,"Banana",false,"Note","Blue"],)json"
    R"json([3,"Mango",false,"Note","Blue"]])json";

// One input in the Name field: a single character is typed, anything longer is a key name; and
// the name the item holds after it.
struct Step {
  std::string input;
  std::string name;
};

enum class Ending { ClickOnMango, Return };

struct Rename {
  std::string_view key;
  std::string_view search;
  std::uint64_t id;
  std::vector<Step> steps;
  // How the edit ends, and the items the list shows after it.
  Ending ending;
  std::vector<std::uint64_t> left;
};

class LoomSearchRename : public LoomKeyboardTest, public testing::WithParamInterface<Rename> {
 protected:
  LoomSearchRename() : LoomKeyboardTest("dev.qor.loom.SearchRenameTest") {}

  std::string name(const RootContent& content, std::uint64_t id) const {
    return content.scene.name(id).get_untracked();
  }
  GtkWidget* name_field() const { return native_of("field_name"); }
  bool form_shown() const {
    GtkWidget* field = name_field();
    return field != nullptr && gtk_widget_get_mapped(field);
  }
  bool row_shown(std::string_view title) const {
    GtkWidget* row = focusable_row(window(), title);
    return row != nullptr && gtk_widget_get_mapped(row);
  }
  // Clicks `widget` with the pointer and waits for `done`.
  ::testing::AssertionResult click(GtkWidget* widget, const std::function<bool()>& done) {
    if (!painted_frame() || !qor_testing::click_with_pointer(widget)) {
      return ::testing::AssertionFailure() << "nothing to click";
    }
    if (!qor_testing::pump_until(done, 3s)) {
      return ::testing::AssertionFailure() << "after the click the focus is on " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Whether item `id` is still being edited as the user left it: selected, its form shown with
  // the focus in the Name field, and its row in the list under its new name.
  ::testing::AssertionResult still_edited(const RootContent& content, std::uint64_t id) const {
    const std::string title = name(content, id);
    if (content.scene.selected.get_untracked() != id) {
      return ::testing::AssertionFailure() << "the selection is gone";
    }
    if (!form_shown()) return ::testing::AssertionFailure() << "the form is gone";
    if (!focus_in(name_field())) {
      return ::testing::AssertionFailure() << "the focus left for " << focus_text();
    }
    if (!row_shown(title)) return ::testing::AssertionFailure() << "the row is gone";
    return ::testing::AssertionSuccess();
  }
  // What the items' preference holds once every save is written.
  static std::string stored() {
    qor_app::flush_saves();
    return qor_part_preferences::prefs_get(model::kItemsKey).value_or("");
  }
};

TEST_P(LoomSearchRename, KeepsItsRowFormAndFocusUntilTheEditEnds) {
  const Rename& rename = GetParam();
  // Chosen from the start, so the form has been laid out once where the pointer finds it.
  const RootContent content = show_focused(kFruit, rename.id);
  const std::string before = name(content, rename.id);

  ASSERT_TRUE(press("ctrl+f"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(shown_search()); }, 3s))
      << focus_text();
  settle();
  ASSERT_TRUE(type_text(std::string(rename.search)));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.search.get_untracked() == rename.search; }, 3s));
  ASSERT_TRUE(qor_testing::pump_until([&] { return row_shown(before); }, 3s));
  settle();

  ASSERT_TRUE(click(focusable_row(window(), before), [&] {
    return content.scene.selected.get_untracked() == rename.id && focus_on_row(before);
  }));
  ASSERT_TRUE(qor_testing::pump_until([&] { return form_shown(); }, 3s));
  ASSERT_TRUE(click(name_field(), [&] { return focus_in(name_field()); }));

  for (const Step& step : rename.steps) {
    SCOPED_TRACE("after " + step.input);
    ASSERT_TRUE(step.input.size() == 1 ? type_text(step.input) : press(step.input));
    ASSERT_TRUE(qor_testing::pump_until([&] { return name(content, rename.id) == step.name; }, 3s))
        << "the name reads \"" << name(content, rename.id) << "\"";
    settle();
    ASSERT_TRUE(still_edited(content, rename.id));
  }
  const std::string after = rename.steps.back().name;
  ASSERT_EQ(name(content, rename.id), after);

  if (rename.ending == Ending::Return) {
    // Return ends the edit, and the row stays until the search changes.
    ASSERT_TRUE(press("Return"));
    settle();
    ASSERT_TRUE(still_edited(content, rename.id));
    ASSERT_TRUE(press("ctrl+f"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(shown_search()); }, 3s))
        << focus_text();
    ASSERT_TRUE(press("End") && press("BackSpace"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return !row_shown(after); }, 3s))
        << "the row stays after the search changed";
    // Primary+Z in the search field takes back its own typing: the keys go on past it.
    ASSERT_TRUE(press("Tab"));
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return focus() != nullptr && !focus_in(shown_search()); }, 3s))
        << focus_text();
  } else {
    // The click picks the row it lands on, though the press ended the edit that moves the rows.
    ASSERT_TRUE(click(focusable_row(window(), "Mango"), [&] {
      return content.scene.selected.get_untracked() == 3u && focus_on_row("Mango");
    }));
  }
  EXPECT_TRUE(qor_testing::pump_until([&] { return !row_shown(after); }, 3s))
      << "the row stays after the edit ended";
  settle();
  EXPECT_EQ(content.scene.visible_items(), rename.left);
  EXPECT_EQ(name(content, rename.id), after);
  EXPECT_NE(stored().find('"' + after + '"'), std::string::npos) << stored();

  // One step takes the whole typed name back, wherever the focus went.
  ASSERT_TRUE(press("ctrl+z"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return name(content, rename.id) == before; }, 3s))
      << "after one undo the name reads \"" << name(content, rename.id) << "\"";
  EXPECT_TRUE(qor_testing::pump_until([&] { return row_shown(before); }, 3s));
}

// Typed as the user reported it: Banana replaced by Kiwi under the search "an", ended by a click
// on another row; Mango cut back to M and typed on to Melon under "mang", ended by Return, its row
// leaving when the search then changes.
INSTANTIATE_TEST_SUITE_P(
    Renames, LoomSearchRename,
    testing::Values(
        Rename{"BananaToKiwi",
               "an",
               2,
               {{"ctrl+a", "Banana"}, {"K", "K"}, {"i", "Ki"}, {"w", "Kiw"}, {"i", "Kiwi"}},
               Ending::ClickOnMango,
               {3}},
        Rename{"MangoToMelon",
               "mang",
               3,
               {{"End", "Mango"},
                {"BackSpace", "Mang"},
                {"BackSpace", "Man"},
                {"BackSpace", "Ma"},
                {"BackSpace", "M"},
                {"e", "Me"},
                {"l", "Mel"},
                {"o", "Melo"},
                {"n", "Melon"}},
               Ending::Return,
               {}}),
    [](const testing::TestParamInfo<Rename>& info) { return std::string(info.param.key); });

}  // namespace
}  // namespace qorapp::search_rename_focus_test
