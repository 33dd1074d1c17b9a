// Loom's main window driven with real key presses and pointer clicks sent through the X test
// extension (xdotool) to the window holding the X input focus: the context menu of a focused
// row opens with Shift+F10 and the Menu key, Delete removes the selected item, Escape clears then
// leaves the search field, what is typed right after Primary+N names the new item, and typing
// while the selection moves keeps each item's name its own. The focus stays where the user works:
// in the edited field after a pick from the Edit menu by mouse, on the row that takes the place
// of a deleted one, on a dragged row, in the list when the form goes; moving it through the
// sidebar opens no section.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qorapp::keyboard_focus_test {
namespace {

using namespace std::chrono_literals;

using namespace test_support;

class LoomKeyboard : public test_support::LoomKeyboardTest {
 protected:
  LoomKeyboard() : LoomKeyboardTest("dev.qor.loom.KeyboardTest") {}
};

TEST_F(LoomKeyboard, ShiftF10AndTheMenuKeyOpenTheFocusedRowsMenu) {
  const RootContent content = show_focused_items(std::nullopt);
  for (const char* keys : {"shift+F10", "Menu"}) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(focus_row("bread"));
    ASSERT_TRUE(press(keys));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_menu() != nullptr; }, 3s))
        << "no context menu opened";
    gtk_popover_popdown(GTK_POPOVER(shown_menu()));
    settle();
  }
  // The menu acts on its row: Return on its first entry, which has the focus, marks bread done.
  ASSERT_TRUE(focus_row("bread"));
  ASSERT_TRUE(press("shift+F10"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_menu() != nullptr; }, 3s));
  settle();
  ASSERT_TRUE(press("Return"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return content.scene.done(2).get_untracked(); }, 3s))
      << testing::PrintToString(content.scene.visible_items());
  EXPECT_FALSE(content.scene.done(1).get_untracked());
}

TEST_F(LoomKeyboard, DeleteRemovesTheSelectedItem) {
  const RootContent content = show_focused_items(2);
  ASSERT_TRUE(focus_row("bread"));
  ASSERT_TRUE(press("Delete"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.visible_items() == std::vector<std::uint64_t>{1}; }, 3s))
      << testing::PrintToString(content.scene.visible_items());
  EXPECT_TRUE(qor_testing::pump_until([&] { return focusable_row(window(), "bread") == nullptr; }));
  // The selected item gone, nothing is selected; the row before it takes the focus.
  EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row("milk"); }, 3s)) << focus_text();
}

TEST_F(LoomKeyboard, EscapeClearsTheSearchThenLeavesIt) {
  const RootContent content = show_focused_items(std::nullopt);
  const std::vector<GtkWidget*> searches = widgets_of_type(window(), GTK_TYPE_SEARCH_ENTRY);
  ASSERT_EQ(searches.size(), 1u);
  GtkWidget* search = searches[0];
  ASSERT_TRUE(gtk_widget_grab_focus(search));
  settle();
  ASSERT_TRUE(type_text("mi"));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return content.scene.search.get_untracked() == "mi"; }, 3s));
  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return content.scene.search.get_untracked().empty(); }, 3s));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(search)), "");
  const auto inside_search = [&] {
    GtkWidget* focused = focus();
    return focused != nullptr && (focused == search || gtk_widget_is_ancestor(focused, search));
  };
  EXPECT_TRUE(inside_search()) << "the first Escape only clears";
  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return !inside_search(); }, 3s))
      << "the second Escape leaves the field";
}

TEST_F(LoomKeyboard, TextTypedRightAfterNewItemNamesIt) {
  const RootContent content = show_focused_items(1);
  // The focus starts away from the form, as after a click on the sidebar.
  ASSERT_TRUE(focus_row("milk"));
  ASSERT_TRUE(press("ctrl+n"));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return content.scene.visible_items().size() == 3; }, 3s));
  const std::uint64_t added = content.scene.visible_items().back();
  ASSERT_TRUE(type_text("eggs"));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.name(added).get_untracked() == "eggs"; }, 3s))
      << "name: " << content.scene.name(added).get_untracked();
}

// The form stays built while the selection moves: what was typed for one item stays that item's,
// what is typed after the switch goes to the new item only, and the field's own undo never brings
// the first item's text into the second.
TEST_F(LoomKeyboard, EachItemKeepsItsOwnNameWhenTheSelectionMovesWhileTyping) {
  const RootContent content = show_focused_items(1);
  GtkWidget* const name_field = native_of("field_name");
  ASSERT_NE(name_field, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(name_field));
  settle();
  const auto field_text = [&] {
    return std::string(gtk_editable_get_text(GTK_EDITABLE(name_field)));
  };
  const auto name = [&](std::uint64_t id) { return content.scene.name(id).get_untracked(); };

  ASSERT_TRUE(press("ctrl+a"));
  ASSERT_TRUE(type_text("alpha"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return name(1) == "alpha"; }, 3s)) << name(1);
  // Selected at once: the run of keystrokes on milk is still open.
  content.scene.selected.set(std::uint64_t{2});
  settle();
  EXPECT_EQ(native_of("field_name"), name_field) << "the form is kept";
  EXPECT_TRUE(gtk_widget_is_ancestor(focus(), name_field));
  EXPECT_EQ(field_text(), "bread");

  ASSERT_TRUE(press("End"));
  ASSERT_TRUE(type_text("beta"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return name(2) == "breadbeta"; }, 3s)) << name(2);
  EXPECT_EQ(name(1), "alpha");
  EXPECT_EQ(field_text(), "breadbeta");

  // The field's own undo, then the window's, as often as a user might press it: each only ever
  // puts back a text the item itself held.
  const auto one_of = [](const std::string& text, std::initializer_list<std::string_view> own) {
    return std::find(own.begin(), own.end(), text) != own.end();
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(press("ctrl+z"));
    settle();
    EXPECT_TRUE(one_of(name(2), {"breadbeta", "bread"})) << name(2);
    EXPECT_EQ(field_text(), name(2));
    EXPECT_TRUE(one_of(name(1), {"alpha", "milk"})) << name(1);
  }
}

constexpr std::string_view kFiveItems =
    R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"],)json"
    R"json([3,"eggs",false,"Note","Blue"],[4,"tea",false,"Note","Blue"],)json"
    R"json([5,"rice",false,"Note","Blue"]])json";

// Edit ▸ Select All, Copy, Paste and Cut clicked with the pointer act on the field the user was
// typing in, and hand the focus back to it: the next letter typed lands there.
TEST_F(LoomKeyboard, TheEditMenuClickedWithThePointerActsOnTheFieldBeingEdited) {
  const RootContent content = show_focused(kFiveItems, 2);
  struct Field {
    std::string_view name;
    GtkWidget* widget;
  };
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_search() != nullptr; }));
  for (const Field& field : {Field{"the name field", native_of("field_name")},
                             Field{"the search field", shown_search()}}) {
    SCOPED_TRACE(field.name);
    ASSERT_NE(field.widget, nullptr);
    const auto shows = [&](std::string_view text) {
      return qor_testing::pump_until(
          [&] { return gtk_editable_get_text(GTK_EDITABLE(field.widget)) == text; }, 3s);
    };
    ASSERT_TRUE(gtk_widget_grab_focus(field.widget));
    settle();
    ASSERT_TRUE(press("ctrl+a"));
    ASSERT_TRUE(type_text("tea"));
    ASSERT_TRUE(shows("tea"));
    ASSERT_TRUE(pick_from_menu_bar("Edit", "Select All"));
    ASSERT_TRUE(pick_from_menu_bar("Edit", "Copy"));
    EXPECT_TRUE(focus_in(field.widget)) << focus_text();
    ASSERT_TRUE(press("End"));
    ASSERT_TRUE(pick_from_menu_bar("Edit", "Paste"));
    EXPECT_TRUE(shows("teatea")) << gtk_editable_get_text(GTK_EDITABLE(field.widget));
    ASSERT_TRUE(type_text("s"));
    EXPECT_TRUE(shows("teateas")) << "typed after the menu: " << focus_text();
    ASSERT_TRUE(pick_from_menu_bar("Edit", "Select All"));
    ASSERT_TRUE(pick_from_menu_bar("Edit", "Cut"));
    EXPECT_TRUE(shows("")) << gtk_editable_get_text(GTK_EDITABLE(field.widget));
  }
}

// However an item is deleted, the row that takes its place (the one before it when it was the
// last) holds the focus, so the arrow keys and Delete go on from there; the selection is cleared,
// and the form with it. With no row left, the focus stays in a list, not on a header button.
TEST_F(LoomKeyboard, TheRowThatTakesADeletedRowsPlaceHoldsTheFocus) {
  const RootContent content = show_focused(kFiveItems, 2);
  GtkWidget* trash = nullptr;
  for (GtkWidget* button : widgets_of_type(window(), GTK_TYPE_BUTTON)) {
    const char* tip = gtk_widget_get_tooltip_text(button);
    if (tip != nullptr && std::string_view(tip) == "Delete") trash = button;
  }
  ASSERT_NE(trash, nullptr);
  struct Deletion {
    std::string_view way;
    // The row clicked first, which selects it; none: the focus stays where the last case left it.
    std::optional<std::uint64_t> picked;
    std::function<bool()> act;
    std::vector<std::uint64_t> left;
    std::string_view focused;
  };
  const std::vector<Deletion> deletions = {
      {"the Delete key", 2, [] { return press("Delete"); }, {1, 3, 4, 5}, "eggs"},
      // No row takes the last one's place: the row before it, now the last, does.
      {"the Edit menu's Primary+Delete on the last row",
       5,
       [] { return press("ctrl+Delete"); },
       {1, 3, 4},
       "tea"},
      {"the toolbar's trash clicked",
       3,
       [&] { return qor_testing::click_with_pointer(trash); },
       {1, 4},
       "tea"},
      {"Up, then the Delete key",
       std::nullopt,
       [&] { return press("Up") && (settle(), press("Delete")); },
       {4},
       "tea"},
  };
  for (const Deletion& deletion : deletions) {
    SCOPED_TRACE(deletion.way);
    if (deletion.picked) {
      const std::string title = content.scene.name(*deletion.picked).get_untracked();
      ASSERT_TRUE(painted_frame());
      ASSERT_TRUE(qor_testing::click_with_pointer(focusable_row(window(), title))) << title;
      ASSERT_TRUE(qor_testing::pump_until(
          [&] {
            return content.scene.selected.get_untracked() == deletion.picked && focus_on_row(title);
          },
          3s))
          << title << " not picked: " << focus_text();
      settle();
    }
    ASSERT_TRUE(deletion.act());
    ASSERT_TRUE(
        qor_testing::pump_until([&] { return content.scene.visible_items() == deletion.left; }, 3s))
        << testing::PrintToString(content.scene.visible_items());
    settle();
    EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row(deletion.focused); }, 3s))
        << focus_text();
    EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
  }
  // The last item deleted, the list gives way to its placeholder: the focus goes to the nearest
  // list left, the sidebar's open section, not to a header button. The Delete key deletes the
  // selected row: the one left is picked first.
  ASSERT_TRUE(painted_frame());
  ASSERT_TRUE(qor_testing::click_with_pointer(focusable_row(window(), "tea")));
  ASSERT_TRUE(qor_testing::pump_until([&] { return content.scene.selected.get_untracked() == 4u; }));
  settle();
  ASSERT_TRUE(press("Delete"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return content.scene.visible_items().empty(); }, 3s));
  settle();
  EXPECT_TRUE(qor_testing::pump_until(
      [&] {
        return focus_in(gtk_widget_get_ancestor(label_reading(shown_sidebar(), "Items"),
                                                GTK_TYPE_LIST_BOX_ROW));
      },
      3s))
      << focus_text();
}

// Typing in the name, then a click on Done: the typing is one step and Done the next, so
// Primary+Z takes Done back first, then the typing.
TEST_F(LoomKeyboard, UndoTakesBackAClickOnDoneBeforeTheTypingThatCameFirst) {
  const RootContent content = show_focused(kFiveItems, 2);
  GtkWidget* const name_field = native_of("field_name");
  ASSERT_NE(name_field, nullptr);
  const std::vector<GtkWidget*> switches =
      widgets_of_type(native_of("field_done"), GTK_TYPE_SWITCH);
  ASSERT_EQ(switches.size(), 1u);
  GtkWidget* const done_switch = switches[0];
  const auto name = [&] { return content.scene.name(2).get_untracked(); };
  const auto done = [&] { return content.scene.done(2).get_untracked(); };
  ASSERT_TRUE(gtk_widget_grab_focus(name_field));
  settle();
  ASSERT_TRUE(press("End"));
  ASSERT_TRUE(type_text(" three"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return name() == "bread three"; }, 3s)) << name();
  ASSERT_TRUE(qor_testing::click_with_pointer(done_switch));
  ASSERT_TRUE(qor_testing::pump_until(done, 3s));
  settle();

  ASSERT_TRUE(press("ctrl+z"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return !done(); }, 3s)) << "Done is undone first";
  settle();
  EXPECT_EQ(name(), "bread three");
  ASSERT_TRUE(press("ctrl+z"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return name() == "bread"; }, 3s)) << name();
  EXPECT_FALSE(done());
}

// The selected row dragged to another place keeps the focus and the selection there.
TEST_F(LoomKeyboard, ADraggedRowKeepsTheFocusWhereItLands) {
  const RootContent content = show_focused(kFiveItems, 2);
  ASSERT_TRUE(focus_row("bread"));
  ASSERT_TRUE(qor_testing::start_pointer_drag(focusable_row(window(), "bread"),
                                              focusable_row(window(), "tea"), 0.5, 0.75));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] {
        return content.scene.visible_items() == std::vector<std::uint64_t>{1, 3, 4, 2, 5};
      },
      5s))
      << testing::PrintToString(content.scene.visible_items());
  settle();
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row("bread"); }, 3s)) << focus_text();
  EXPECT_EQ(content.scene.selected.get_untracked(), 2u);
  // The list goes on from there: Down moves to the row below.
  ASSERT_TRUE(press("Down"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row("rice"); }, 3s)) << focus_text();
}

// When the form goes from under the focus (the new item undone), the focus goes to the list, not
// to the split pane around them, where End and Home would move the divider; when the search hides
// the item, the focus stays in the search field.
TEST_F(LoomKeyboard, WhenTheFormGoesTheFocusStaysWhereTheUserCanGoOn) {
  const RootContent content = show_focused(kFiveItems, 2);
  const auto shown_list = [&]() -> GtkWidget* {
    for (GtkWidget* list : widgets_of_type(window(), GTK_TYPE_LIST_VIEW)) {
      if (gtk_widget_get_mapped(list)) return list;
    }
    return nullptr;
  };
  const auto form_shown = [&] {
    GtkWidget* name_field = native_of("field_name");
    return name_field != nullptr && gtk_widget_get_mapped(name_field);
  };
  struct Departure {
    std::string_view way;
    std::function<bool()> act;
    std::function<GtkWidget*()> focused;
  };
  const std::vector<Departure> departures = {
      {"the new item undone",
       [&] {
         if (!press("ctrl+n") ||
             !qor_testing::pump_until([&] { return content.scene.visible_items().size() == 6; },
                                      3s)) {
           return false;
         }
         // The new item's name takes the focus once the form shows it.
         return qor_testing::pump_until([&] { return focus_in(native_of("field_name")); }, 3s) &&
                press("ctrl+z");
       },
       shown_list},
      {"the item hidden by the search",
       [&] {
         GtkWidget* search = shown_search();
         return search != nullptr && gtk_widget_grab_focus(search) && (settle(), type_text("zz"));
       },
       [&] { return shown_search(); }},
  };
  for (const Departure& departure : departures) {
    SCOPED_TRACE(departure.way);
    ASSERT_TRUE(departure.act()) << focus_text();
    ASSERT_TRUE(qor_testing::pump_until([&] { return !form_shown(); }, 3s));
    // The focus moves on after the frame that hides the form.
    EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(departure.focused()); }, 3s))
        << focus_text();
    settle();
    const std::vector<int> dividers = divider_positions();
    ASSERT_TRUE(press("End"));
    ASSERT_TRUE(press("Home"));
    settle();
    EXPECT_EQ(divider_positions(), dividers);
  }
}

// Moving the focus through the sidebar, by Tab, Shift+Tab or the arrows, opens no section; Return
// or a click opens the one the focus is on.
TEST_F(LoomKeyboard, MovingTheFocusThroughTheSidebarOpensNoSection) {
  const RootContent content = show_focused(kFiveItems, 2);
  GtkWidget* const sidebar = shown_sidebar();
  ASSERT_NE(sidebar, nullptr);
  const auto section = [&] { return model::scene_key(content.scene.open_section()); };
  ASSERT_TRUE(focus_row("bread"));
  // Back from the list into the sidebar, then through it both ways.
  for (int i = 0; i < 8 && !focus_in(sidebar); ++i) {
    ASSERT_TRUE(press("shift+Tab"));
    settle();
    EXPECT_EQ(section(), "items") << "after Shift+Tab " << i + 1 << ": " << focus_text();
  }
  ASSERT_TRUE(focus_in(sidebar)) << focus_text();
  for (const char* keys : {"Up", "Down", "Up", "shift+Tab", "Tab", "Tab", "shift+Tab"}) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(press(keys));
    settle();
    EXPECT_EQ(section(), "items") << focus_text();
  }
  GtkWidget* welcome =
      gtk_widget_get_ancestor(label_reading(sidebar, "Welcome"), GTK_TYPE_LIST_BOX_ROW);
  ASSERT_NE(welcome, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(welcome));
  settle();
  EXPECT_EQ(section(), "items") << "focusing a row opens nothing";
  ASSERT_TRUE(press("Return"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return section() == "welcome"; }, 3s));
  ASSERT_TRUE(qor_testing::click_with_pointer(label_reading(sidebar, "Items")));
  EXPECT_TRUE(qor_testing::pump_until([&] { return section() == "items"; }, 3s));
}

}  // namespace
}  // namespace qorapp::keyboard_focus_test
