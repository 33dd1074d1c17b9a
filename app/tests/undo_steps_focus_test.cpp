// Loom driven with real keys and clicks around its commands: typing still open when a command
// comes is a step of its own whichever way the command is given, and the focus leaves a form
// that goes with the deleted item; Primary+Z in the search field takes back the search, never an
// edit the search hides; the application's shortcuts work while a menu is open; Escape in an
// empty search field goes to the list it searches.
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
#include "qor_core/gobject.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

namespace qorapp::undo_steps_focus_test {
namespace {

using namespace std::chrono_literals;

using namespace test_support;

constexpr std::string_view kThreeItems =
    R"json([[1,"Alpha",false,"Note","Blue"],[2,"Beta",false,"Note","Blue"],)json"
    R"json([3,"Gamma",false,"Note","Blue"]])json";

class LoomUndoSteps : public test_support::LoomKeyboardTest {
 protected:
  LoomUndoSteps() : LoomKeyboardTest("dev.qor.loom.UndoStepsTest") {}

  std::string name(const RootContent& content, std::uint64_t id) const {
    return content.scene.name(id).get_untracked();
  }
  // Clicks the row of item `id` with the pointer, which selects it and gives it the focus.
  ::testing::AssertionResult pick_row(const RootContent& content, std::uint64_t id) {
    const std::string title = name(content, id);
    if (!painted_frame() || !qor_testing::click_with_pointer(focusable_row(window(), title))) {
      return ::testing::AssertionFailure() << "no row " << title << " to click";
    }
    if (!qor_testing::pump_until(
            [&] { return content.scene.selected.get_untracked() == id && focus_on_row(title); },
            3s)) {
      return ::testing::AssertionFailure() << title << " not picked: " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Clicks `widget` and waits for the focus to be in it.
  ::testing::AssertionResult click_into(GtkWidget* widget) {
    if (!qor_testing::click_with_pointer(widget)) {
      return ::testing::AssertionFailure() << "nothing to click";
    }
    if (!qor_testing::pump_until([&] { return focus_in(widget); }, 3s)) {
      return ::testing::AssertionFailure() << "the click left the focus on " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Types `text` at the end of item `id`'s name in the form, which leaves the typing open.
  ::testing::AssertionResult type_into_name(const RootContent& content, std::uint64_t id,
                                            std::string_view text) {
    if (::testing::AssertionResult picked = pick_row(content, id); !picked) return picked;
    GtkWidget* const field = native_of("field_name");
    if (field == nullptr || !gtk_widget_grab_focus(field) ||
        !qor_testing::pump_until([&] { return focus_in(field); }, 3s)) {
      return ::testing::AssertionFailure() << "the name field takes no focus: " << focus_text();
    }
    settle();
    const std::string typed = name(content, id) + std::string(text);
    if (!press("End") || !type_text(std::string(text))) {
      return ::testing::AssertionFailure() << "xdotool failed";
    }
    if (!qor_testing::pump_until([&] { return name(content, id) == typed; }, 3s)) {
      return ::testing::AssertionFailure() << "the name reads " << name(content, id);
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  GtkWidget* trash() const { return shown_button("Delete"); }
  // What the items' preference holds once every save is written.
  static std::string stored() {
    qor_app::flush_saves();
    return qor_part_preferences::prefs_get(model::kItemsKey).value_or("");
  }
};

// A name replaced in the form, however the old text goes (typed over, cut, pasted over), is one
// step from the old name to the new: one Primary+Z puts the old name back in the field, the store
// and the saved items, whether the edit is still open or ended with Return, never an empty name
// the user did not see on the way.
TEST_F(LoomUndoSteps, AReplacedNameIsOneStepBackToTheOldName) {
  const RootContent content = show_focused(kThreeItems, std::nullopt);
  struct Replacement {
    std::string_view way;
    std::function<bool()> replace;
  };
  const std::vector<Replacement> replacements = {
      {"selected and typed over", [] { return press("ctrl+a") && type_text("Kiwi"); }},
      {"cut, then typed",
       [] { return press("ctrl+a") && press("ctrl+x") && (settle(), type_text("Kiwi")); }},
      {"pasted over the selection", [&] {
         gdk_clipboard_set_text(gtk_widget_get_clipboard(window()), "Kiwi");
         return press("ctrl+a") && press("ctrl+v");
       }},
  };
  for (const bool returned : {false, true}) {
    for (const Replacement& replacement : replacements) {
      SCOPED_TRACE(std::string(replacement.way) + (returned ? ", then Return" : ", still open"));
      ASSERT_TRUE(pick_row(content, 2));
      GtkWidget* const field = native_of("field_name");
      ASSERT_TRUE(field != nullptr && click_into(field));
      ASSERT_TRUE(replacement.replace());
      ASSERT_TRUE(qor_testing::pump_until([&] { return name(content, 2) == "Kiwi"; }, 3s))
          << "the name reads \"" << name(content, 2) << "\"";
      settle();
      if (returned) {
        ASSERT_TRUE(press("Return"));
        settle();
      }
      // Open or ended, the typing is what Undo offers, by the field's name.
      EXPECT_TRUE(content.history->can_undo.get_untracked());
      EXPECT_EQ(content.history->undo_label.get_untracked(), "Name");

      ASSERT_TRUE(press("ctrl+z"));
      EXPECT_TRUE(qor_testing::pump_until([&] { return name(content, 2) == "Beta"; }, 3s))
          << "after one undo the name reads \"" << name(content, 2) << "\"";
      settle();
      EXPECT_EQ(name(content, 2), "Beta");
      EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "Beta");
      EXPECT_NE(stored().find(R"("Beta")"), std::string::npos) << stored();
      // Back to where the next case starts.
      if (name(content, 2) != "Beta") content.scene.name(2).set("Beta");
      settle();
    }
  }
}

// Typing in Alpha's name, then a delete: Primary+Z brings Alpha back with the typing, and a second
// Primary+Z takes the typing back, by the toolbar's trash, Primary+Delete and Edit ▸ Delete alike.
// The focus goes from the form, which leaves with the item, to the row in the deleted one's place,
// so what is typed next edits no item unseen; after the last item, to the row before it.
TEST_F(LoomUndoSteps, TypingStillOpenIsAStepOfItsOwnBeforeADeleteHoweverItIsGiven) {
  const RootContent content = show_focused(kThreeItems, std::nullopt);
  struct Way {
    std::string_view name;
    std::function<bool()> act;
  };
  const std::vector<Way> ways = {
      {"the toolbar's trash", [&] { return qor_testing::click_with_pointer(trash()); }},
      {"Primary+Delete", [] { return press("ctrl+Delete"); }},
      {"Edit ▸ Delete by pointer",
       [&] { return static_cast<bool>(pick_from_menu_bar("Edit", "Delete")); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(type_into_name(content, 1, "W"));
    ASSERT_TRUE(way.act());
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return content.scene.visible_items() == std::vector<std::uint64_t>{2, 3}; }, 3s))
        << testing::PrintToString(content.scene.visible_items());
    EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
    EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row("Beta"); }, 3s))
        << focus_text();
    ASSERT_TRUE(type_text("Z"));
    settle();
    EXPECT_EQ(name(content, 2), "Beta");
    EXPECT_EQ(name(content, 3), "Gamma");

    ASSERT_TRUE(press("ctrl+z"));
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return content.scene.store.contains(1) && name(content, 1) == "AlphaW"; }, 3s))
        << "the delete is undone first: " << name(content, 1);
    settle();
    ASSERT_TRUE(press("ctrl+z"));
    EXPECT_TRUE(qor_testing::pump_until([&] { return name(content, 1) == "Alpha"; }, 3s))
        << "then the typing: " << name(content, 1);
    ASSERT_EQ(content.scene.visible_items(), (std::vector<std::uint64_t>{1, 2, 3}));
    settle();
  }
  // No row takes the last one's place: the row before it, now the last, takes the focus, also
  // when the list never had the focus on the deleted row (a new item, named in the form).
  ASSERT_TRUE(press("ctrl+n"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return content.scene.visible_items().size() == 4; }));
  GtkWidget* const field = native_of("field_name");
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(field); }, 3s)) << focus_text();
  settle();
  ASSERT_TRUE(type_text("Delta"));
  settle();
  ASSERT_TRUE(press("ctrl+Delete"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.visible_items() == std::vector<std::uint64_t>{1, 2, 3}; }, 3s))
      << testing::PrintToString(content.scene.visible_items());
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row("Gamma"); }, 3s)) << focus_text();
}

// After an undo or a redo the caret stays where the change was, as a field's own undo leaves it:
// what is typed next lands there, not at the start of the name, by the keys and by the Edit menu
// alike, and the name is saved so.
TEST_F(LoomUndoSteps, TheCaretStaysWhereTheUndoneOrRedoneChangeWas) {
  const RootContent content = show_focused(
      R"json([[1,"Alpha",false,"Note","Blue"],[2,"Beta",false,"Note","Blue"],)json"
      R"json([3,"Gamma",false,"Note","Blue"],[4,"Delta",false,"Note","Blue"]])json",
      std::nullopt);
  struct Way {
    std::string_view name;
    std::function<::testing::AssertionResult()> undo;
    std::function<::testing::AssertionResult()> redo;
  };
  const auto keys = [](const std::string& keys) {
    return [keys] { return ::testing::AssertionResult(press(keys)); };
  };
  const auto menu = [&](std::string_view item) {
    return [this, item] { return pick_from_menu_bar("Edit", item); };
  };
  const std::vector<Way> ways = {
      {"Primary+Z and Primary+Shift+Z", keys("ctrl+z"), keys("ctrl+shift+z")},
      {"Edit ▸ Undo and Edit ▸ Redo by pointer", menu("Undo Name"), menu("Redo Name")},
  };
  // Each case on an item of its own.
  std::uint64_t id = 0;
  for (const Way& way : ways) {
    for (const bool redone : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (redone ? ", redone" : ", undone"));
      ++id;
      const std::string old_name = name(content, id);
      ASSERT_TRUE(type_into_name(content, id, " pie"));
      GtkWidget* const field = native_of("field_name");
      ASSERT_TRUE(way.undo());
      ASSERT_TRUE(qor_testing::pump_until([&] { return name(content, id) == old_name; }, 3s))
          << "after the undo the name reads \"" << name(content, id) << "\"";
      if (redone) {
        settle();
        ASSERT_TRUE(way.redo());
        ASSERT_TRUE(
            qor_testing::pump_until([&] { return name(content, id) == old_name + " pie"; }, 3s))
            << "after the redo the name reads \"" << name(content, id) << "\"";
      }
      settle();
      ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(field); }, 3s)) << focus_text();
      ASSERT_TRUE(type_text("Z"));
      const std::string expected = old_name + (redone ? " pieZ" : "Z");
      EXPECT_TRUE(qor_testing::pump_until([&] { return name(content, id) == expected; }, 3s))
          << "the name reads \"" << name(content, id) << "\"";
      EXPECT_NE(stored().find("\"" + expected + "\""), std::string::npos) << stored();
    }
  }
}

// Primary+Z in the search field takes back what was typed there; Alpha's name, which the search
// hides, keeps its typing until Primary+Z is pressed where Alpha is seen.
TEST_F(LoomUndoSteps, PrimaryZInTheSearchFieldTakesBackTheSearchNotAnEditItHides) {
  const RootContent content = show_focused(kThreeItems, std::nullopt);
  ASSERT_TRUE(type_into_name(content, 1, "W"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_search() != nullptr; }));
  GtkWidget* const search = shown_search();
  ASSERT_TRUE(click_into(search));
  ASSERT_TRUE(type_text("be"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.visible_items() == std::vector<std::uint64_t>{2}; }, 3s))
      << testing::PrintToString(content.scene.visible_items());
  settle();

  ASSERT_TRUE(press("ctrl+z"));
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return content.scene.search.get_untracked().empty(); }, 3s))
      << "the search reads " << content.scene.search.get_untracked();
  settle();
  EXPECT_EQ(name(content, 1), "AlphaW");
  EXPECT_TRUE(focus_in(search)) << focus_text();

  // Out of the search field, Primary+Z is the items' undo again.
  ASSERT_TRUE(pick_row(content, 2));
  ASSERT_TRUE(press("ctrl+z"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return name(content, 1) == "Alpha"; }, 3s))
      << name(content, 1);
}

// Primary+Q quits while a menu is open, the menu bar's or a row's context menu.
TEST_F(LoomUndoSteps, PrimaryQQuitsWhileAMenuIsOpen) {
  const RootContent content = show_focused(kThreeItems, std::nullopt);
  // The quit action and shortcut the run sequence gives the application.
  const qor_core::GRef<GSimpleAction> quit = qor_toolkit_gtk::add_quit_action(app_.get());
  int quits = 0;
  qor_core::connect(quit.get(), "activate", [&quits](GSimpleAction*, GVariant*) { ++quits; });
  const std::vector<GtkWidget*> bars = widgets_of_type(window(), GTK_TYPE_POPOVER_MENU_BAR);
  ASSERT_EQ(bars.size(), 1u);
  struct Menu {
    std::string_view name;
    std::function<bool()> open;
    std::function<bool()> shown;
  };
  const std::vector<Menu> menus = {
      {"the menu bar's Edit menu",
       [&] { return qor_testing::click_with_pointer(label_reading(bars[0], "Edit")); },
       [&] { return menu_open(bars[0]); }},
      {"a row's context menu",
       [&] { return focus_row("Beta") && press("shift+F10"); },
       [&] { return shown_menu() != nullptr; }},
  };
  for (const Menu& menu : menus) {
    SCOPED_TRACE(menu.name);
    const int before = quits;
    ASSERT_TRUE(menu.open());
    ASSERT_TRUE(qor_testing::pump_until(menu.shown, 3s)) << "no menu opened";
    settle();
    ASSERT_TRUE(press("ctrl+q"));
    EXPECT_TRUE(qor_testing::pump_until([&] { return quits == before + 1; }, 3s))
        << "Primary+Q did nothing";
    EXPECT_TRUE(qor_testing::pump_until([&] { return !menu.shown(); }, 3s))
        << "the menu stays open";
    settle();
  }
}

// Escape in a search field already empty goes to the list it searches, not to the New Item
// button beside it.
TEST_F(LoomUndoSteps, EscapeInAnEmptySearchFieldGoesToTheList) {
  const RootContent content = show_focused(kThreeItems, 2);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_search() != nullptr; }));
  ASSERT_TRUE(click_into(shown_search()));
  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(shown_list()); }, 3s))
      << focus_text();
  EXPECT_EQ(content.scene.selected.get_untracked(), 2u) << "leaving the field changes nothing";
}

}  // namespace
}  // namespace qorapp::undo_steps_focus_test
