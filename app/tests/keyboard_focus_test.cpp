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
#include "loom_window_fixture.hpp"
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

using test_support::widgets_of_type;

// The focusable row around the list row titled `title`.
constexpr auto focusable_row = &test_support::list_row_titled;

// Presses keys as a keyboard does ("shift+F10", "Delete"), or types text.
bool press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}
bool type_text(const std::string& text) {
  return std::system(("xdotool type --delay 30 '" + text + "'").c_str()) == 0;
}

void settle() {
  qor_reactive::drain_effects();
  qor_testing::pump_until([] { return false; }, 100ms);
}

class LoomKeyboard : public test_support::LoomWindowTest {
 protected:
  LoomKeyboard() : LoomWindowTest("dev.qor.loom.KeyboardTest") {}

  // Loom's Items with milk (1) and bread (2), `selected` chosen, shown and holding the X input
  // focus.
  RootContent show_focused_items(std::optional<std::uint64_t> selected) {
    RootContent content = show_focused(
        R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"]])json", selected);
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return focusable_row(window(), "bread") != nullptr; }));
    return content;
  }
  GtkWidget* window() const { return GTK_WIDGET(main_.window); }
  GtkWidget* focus() const { return gtk_root_get_focus(GTK_ROOT(main_.window)); }
  static GtkWidget* native_of(std::string_view id) {
    const auto widget = qor_core::with_tree([&](qor_core::Tree& t) {
      const std::optional<qor_core::NodeId> node =
          qor_core::TreeElementIds(t).find_by_element_id(id);
      return node ? qor_core::TreeStructure(t).native_handle(*node) : std::nullopt;
    });
    return widget ? GTK_WIDGET(widget->get()) : nullptr;
  }
  // Shows Loom's Items holding `items` (JSON as stored), `selected` chosen, with the X input focus.
  RootContent show_focused(std::string_view items, std::optional<std::uint64_t> selected) {
    EXPECT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey, std::string(items)));
    // The size the tree lays the content out at: the pointer reaches every control.
    gtk_window_set_default_size(GTK_WINDOW(main_.window), 960, 640);
    RootContent content = show_items(selected);
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window()); }));
    EXPECT_TRUE(qor_testing::request_x_input_focus(window()));
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return gtk_window_is_active(GTK_WINDOW(main_.window)) != FALSE; }));
    settle();
    return content;
  }
  // Whether the focus is on `widget` or inside it.
  bool focus_in(GtkWidget* widget) const {
    GtkWidget* focused = focus();
    return widget != nullptr && focused != nullptr &&
           (focused == widget || gtk_widget_is_ancestor(focused, widget));
  }
  bool focus_on_row(std::string_view title) const {
    return focus_in(focusable_row(window(), title));
  }
  // What holds the focus, for failure messages: its type, and its text when it shows one.
  std::string focus_text() const {
    GtkWidget* focused = focus();
    if (focused == nullptr) return "nothing";
    std::string text = G_OBJECT_TYPE_NAME(focused);
    for (GtkWidget* up = gtk_widget_get_parent(focused); up != nullptr;
         up = gtk_widget_get_parent(up)) {
      text += std::string("<") + G_OBJECT_TYPE_NAME(up);
      if (const char* tip = gtk_widget_get_tooltip_text(up)) text += std::string("[") + tip + "]";
    }
    if (const char* tip = gtk_widget_get_tooltip_text(focused))
      text += std::string("[") + tip + "]";
    for (GtkWidget* label : widgets_of_type(focused, GTK_TYPE_LABEL)) {
      text += std::string(" \"") + gtk_label_get_text(GTK_LABEL(label)) + "\"";
    }
    if (GTK_IS_EDITABLE(focused)) {
      text += std::string(" text \"") + gtk_editable_get_text(GTK_EDITABLE(focused)) + "\"";
    }
    return text;
  }
  // The first shown label under `top` reading `text`.
  static GtkWidget* label_reading(GtkWidget* top, std::string_view text) {
    for (GtkWidget* label : widgets_of_type(top, GTK_TYPE_LABEL)) {
      if (gtk_label_get_text(GTK_LABEL(label)) == text && gtk_widget_get_mapped(label))
        return label;
    }
    return nullptr;
  }
  // Picks `item` of the menu bar's `menu` with the pointer, as a mouse user does.
  ::testing::AssertionResult pick_from_menu_bar(std::string_view menu, std::string_view item) {
    const std::vector<GtkWidget*> bars = widgets_of_type(window(), GTK_TYPE_POPOVER_MENU_BAR);
    if (bars.size() != 1) return ::testing::AssertionFailure() << bars.size() << " menu bars";
    if (!qor_testing::click_with_pointer(label_reading(bars[0], menu))) {
      return ::testing::AssertionFailure() << "no menu " << menu << " to click";
    }
    GtkWidget* entry = nullptr;
    if (!qor_testing::pump_until([&] { return (entry = label_reading(bars[0], item)) != nullptr; },
                                 3s)) {
      return ::testing::AssertionFailure() << "no item " << item << " shown";
    }
    settle();
    if (!qor_testing::click_with_pointer(entry)) {
      return ::testing::AssertionFailure() << "item " << item << " not clicked";
    }
    if (!qor_testing::pump_until([&] { return !menu_open(bars[0]); }, 3s)) {
      return ::testing::AssertionFailure() << "the menu stays open after " << item;
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  static bool menu_open(GtkWidget* bar) {
    for (GtkWidget* popover : widgets_of_type(bar, GTK_TYPE_POPOVER)) {
      if (gtk_widget_get_visible(popover)) return true;
    }
    return false;
  }
  // The positions of the window's split panes' dividers.
  std::vector<int> divider_positions() const {
    std::vector<int> positions;
    for (GtkWidget* paned : widgets_of_type(window(), GTK_TYPE_PANED)) {
      positions.push_back(gtk_paned_get_position(GTK_PANED(paned)));
    }
    return positions;
  }
  // The sidebar's list of sections on screen.
  GtkWidget* shown_sidebar() const {
    for (GtkWidget* list : widgets_of_type(window(), GTK_TYPE_LIST_BOX)) {
      if (gtk_widget_has_css_class(list, "navigation-sidebar") && gtk_widget_get_mapped(list)) {
        return list;
      }
    }
    return nullptr;
  }
  // The search field on screen.
  GtkWidget* shown_search() const {
    for (GtkWidget* search : widgets_of_type(window(), GTK_TYPE_SEARCH_ENTRY)) {
      if (gtk_widget_get_mapped(search)) return search;
    }
    return nullptr;
  }
  // The popover menu shown in the window, if any.
  GtkWidget* shown_menu() const {
    for (GtkWidget* popover : widgets_of_type(window(), GTK_TYPE_POPOVER_MENU)) {
      if (gtk_widget_get_visible(popover)) return popover;
    }
    return nullptr;
  }
};

TEST_F(LoomKeyboard, ShiftF10AndTheMenuKeyOpenTheFocusedRowsMenu) {
  const RootContent content = show_focused_items(std::nullopt);
  for (const char* keys : {"shift+F10", "Menu"}) {
    SCOPED_TRACE(keys);
    GtkWidget* row = focusable_row(window(), "bread");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(gtk_widget_grab_focus(row));
    settle();
    ASSERT_TRUE(press(keys));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_menu() != nullptr; }, 3s))
        << "no context menu opened";
    gtk_popover_popdown(GTK_POPOVER(shown_menu()));
    settle();
  }
  // The menu acts on its row: Return on its first entry, which has the focus, marks bread done.
  ASSERT_TRUE(gtk_widget_grab_focus(focusable_row(window(), "bread")));
  settle();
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
  GtkWidget* row = focusable_row(window(), "bread");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(row));
  settle();
  ASSERT_TRUE(press("Delete"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.visible_items() == std::vector<std::uint64_t>{1}; }, 3s))
      << testing::PrintToString(content.scene.visible_items());
  EXPECT_TRUE(qor_testing::pump_until([&] { return focusable_row(window(), "bread") == nullptr; }));
  // The last row gone, the one before it takes the selection.
  EXPECT_EQ(content.scene.selected.get_untracked(), 1u);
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
  ASSERT_TRUE(gtk_widget_grab_focus(focusable_row(window(), "milk")));
  settle();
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

// However the selected item is deleted, the row that takes its place (the one before it when it
// was the last) holds the focus and the selection: the next Delete deletes that one, and the
// arrow keys move in the list. With no row left, the focus stays in a list, not on a header
// button.
TEST_F(LoomKeyboard, TheRowThatTakesADeletedRowsPlaceHoldsTheFocus) {
  const RootContent content = show_focused(kFiveItems, 2);
  GtkWidget* trash = nullptr;
  for (GtkWidget* button : widgets_of_type(window(), GTK_TYPE_BUTTON)) {
    const char* tip = gtk_widget_get_tooltip_text(button);
    if (tip != nullptr && std::string_view(tip) == "Delete") trash = button;
  }
  ASSERT_NE(trash, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(focusable_row(window(), "bread")));
  settle();
  struct Deletion {
    std::string_view way;
    std::function<bool()> act;
    std::vector<std::uint64_t> left;
    std::string_view focused;
    std::uint64_t selected;
  };
  const auto delete_key = [] { return press("Delete"); };
  const std::vector<Deletion> deletions = {
      {"the Delete key", delete_key, {1, 3, 4, 5}, "eggs", 3},
      {"the Edit menu's Primary+Delete", [] { return press("ctrl+Delete"); }, {1, 4, 5}, "tea", 4},
      {"the toolbar's trash clicked",
       [&] { return qor_testing::click_with_pointer(trash); },
       {1, 5},
       "rice",
       5},
      {"Up, then the Delete key",
       [&] { return press("Up") && (settle(), press("Delete")); },
       {5},
       "rice",
       5},
  };
  for (const Deletion& deletion : deletions) {
    SCOPED_TRACE(deletion.way);
    ASSERT_TRUE(deletion.act());
    ASSERT_TRUE(
        qor_testing::pump_until([&] { return content.scene.visible_items() == deletion.left; }, 3s))
        << testing::PrintToString(content.scene.visible_items());
    settle();
    EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row(deletion.focused); }, 3s))
        << focus_text();
    EXPECT_EQ(content.scene.selected.get_untracked(), deletion.selected);
  }
  // The last item deleted, the list gives way to its placeholder: the focus goes to the nearest
  // list left, the sidebar's open section, not to a header button.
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
  ASSERT_TRUE(gtk_widget_grab_focus(focusable_row(window(), "bread")));
  settle();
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
         settle();
         return focus_in(native_of("field_name")) && press("ctrl+z");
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
    settle();
    EXPECT_TRUE(focus_in(departure.focused())) << focus_text();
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
  ASSERT_TRUE(gtk_widget_grab_focus(focusable_row(window(), "bread")));
  settle();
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
