// Where the keyboard focus goes in Loom's window as a user moves it with real key presses and
// pointer clicks (xdotool on the window holding the X input focus): back to the Type or Color
// picker after its list closes, back to the name field with its text and cursor after the field's
// own menu, and once through the item list with Tab, which moves on from any row to what follows
// the list while the arrows move between rows.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::focus_return_focus_test {
namespace {

using namespace std::chrono_literals;

using namespace test_support;

class LoomFocusReturn : public LoomKeyboardTest {
 protected:
  LoomFocusReturn() : LoomKeyboardTest("dev.qor.loom.FocusReturnTest") {}

  // Loom's Items holding `count` items, the first chosen and its form shown, with the X input
  // focus.
  RootContent show_focused(int count) {
    RootContent content = LoomKeyboardTest::show_focused(stored_items(count), 1);
    EXPECT_TRUE(qor_testing::pump_until([&] { return name_field() != nullptr; }));
    settle();
    return content;
  }
  static GtkWidget* name_field() { return element_widget(ids::field_name()); }
  // The name field's own text widget, which holds the focus when the field does.
  static GtkWidget* name_text() {
    const std::vector<GtkWidget*> texts = widgets_of_type(name_field(), GTK_TYPE_TEXT);
    return texts.empty() ? nullptr : texts.front();
  }
};

// Each way a drop-down's list closes hands the focus back to the drop-down, for both pickers; the
// next key then reaches it again (Space opens its list once more).
TEST_F(LoomFocusReturn, APickOrEscapeInAPickersListReturnsTheFocusToThePicker) {
  const RootContent content = show_focused(2);
  struct Picker {
    std::string_view name;
    const qor_core::ElementIdDecl& id;
    std::function<int()> value;
    std::string_view clicked_option;  // one the keyboard's pick before does not choose
  };
  const std::vector<Picker> pickers = {
      {"Type", ids::field_kind(),
       [&] { return static_cast<int>(content.scene.kind(1).get_untracked()); },
       "To-do"},
      {"Color", ids::field_tint(),
       [&] { return static_cast<int>(content.scene.tint(1).get_untracked()); },
       "Orange"},
  };
  enum class Close { KeyboardPick, PointerPick, Escape };
  for (const Picker& picker : pickers) {
    for (const Close close : {Close::KeyboardPick, Close::PointerPick, Close::Escape}) {
      SCOPED_TRACE(std::string(picker.name) + " closed by " +
                   (close == Close::KeyboardPick  ? "Down, Return"
                    : close == Close::PointerPick ? "a click on an option"
                                                  : "Escape"));
      GtkWidget* const drop_down = element_widget(picker.id);
      ASSERT_NE(drop_down, nullptr);
      ASSERT_TRUE(gtk_widget_grab_focus(drop_down));
      settle();
      const int before = picker.value();
      ASSERT_TRUE(press("space"));
      ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) != nullptr; }, 3s))
          << "the list did not open";
      settle();
      switch (close) {
        case Close::KeyboardPick:
          ASSERT_TRUE(press("Down"));
          settle();
          ASSERT_TRUE(press("Return"));
          break;
        case Close::PointerPick: {
          GtkWidget* option = label_reading(shown_popover(drop_down), picker.clicked_option);
          ASSERT_NE(option, nullptr);
          ASSERT_TRUE(qor_testing::click_with_pointer(option));
          break;
        }
        case Close::Escape:
          ASSERT_TRUE(press("Escape"));
          break;
      }
      ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) == nullptr; }, 3s));
      settle();
      if (close == Close::Escape) {
        EXPECT_EQ(picker.value(), before);
      } else {
        EXPECT_NE(picker.value(), before);
      }
      EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(drop_down); }, 3s)) << focus_text();
      // The focus stays there once everything has settled.
      settle();
      EXPECT_TRUE(focus_in(drop_down)) << focus_text();
    }
  }
}

// From one picker to the next as a user goes: a pick in the Type list with the pointer, which
// stays where it clicked, then the keyboard: Tab to the Color picker, Space, Down, Return. Each
// pick leaves the focus on its own picker, never on a menu bar item the pointer rests over once
// the list closes.
TEST_F(LoomFocusReturn, AfterAPickTabReachesTheNextPickerWhosePickReturnsTheFocusToIt) {
  const RootContent content = show_focused(2);
  GtkWidget* const type = element_widget(ids::field_kind());
  GtkWidget* const color = element_widget(ids::field_tint());
  ASSERT_NE(type, nullptr);
  ASSERT_NE(color, nullptr);
  const auto open_list = [&](GtkWidget* drop_down) -> ::testing::AssertionResult {
    if (!press("space")) return ::testing::AssertionFailure() << "xdotool failed";
    if (!qor_testing::pump_until([&] { return shown_popover(drop_down) != nullptr; }, 3s)) {
      return ::testing::AssertionFailure() << "the list did not open: " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  };
  const auto closed = [&](GtkWidget* drop_down) {
    return qor_testing::pump_until([&] { return shown_popover(drop_down) == nullptr; }, 3s);
  };
  ASSERT_TRUE(gtk_widget_grab_focus(type));
  settle();
  ASSERT_TRUE(open_list(type));
  ASSERT_TRUE(qor_testing::click_with_pointer(label_reading(shown_popover(type), "To-do")));
  ASSERT_TRUE(closed(type));
  settle();
  EXPECT_EQ(content.scene.kind(1).get_untracked(), model::Kind::Todo);
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(type); }, 3s)) << focus_text();

  ASSERT_TRUE(press("Tab"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(color); }, 3s))
      << "Tab from Type: " << focus_text();
  settle();
  ASSERT_TRUE(open_list(color));
  ASSERT_TRUE(press("Down"));
  settle();
  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(closed(color));
  settle();
  EXPECT_EQ(content.scene.tint(1).get_untracked(), model::Tint::Green);
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(color); }, 3s)) << focus_text();
  settle();
  EXPECT_TRUE(focus_in(color)) << focus_text();
}

// The name field's own menu, opened with the pointer or the Menu key, gives the focus back to the
// field however it closes: the text and the cursor are kept, and what is typed next lands in it.
TEST_F(LoomFocusReturn, TheNameFieldsOwnMenuGivesTheFocusBackToTheField) {
  const RootContent content = show_focused(2);
  GtkWidget* const field = name_field();
  ASSERT_NE(field, nullptr);
  const auto field_text = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))); };
  const auto shows = [&](std::string_view text) {
    return qor_testing::pump_until([&] { return field_text() == text; }, 3s);
  };
  struct Closing {
    std::string_view way;
    std::function<bool()> open;
    std::function<bool(GtkWidget* menu)> close;
    std::string_view after;  // the field's text after the menu and the typed "z"
  };
  const auto open_by_pointer = [&] { return right_click(name_text()); };
  const auto open_by_key = [] { return press("Menu"); };
  const auto click_item = [&](std::string_view item) {
    return [item](GtkWidget* menu) {
      return qor_testing::click_with_pointer(label_reading(menu, item));
    };
  };
  const auto escape = [](GtkWidget*) { return press("Escape"); };
  // The field starts each case holding "ab" with the cursor at its end, "copied" on the clipboard.
  const std::vector<Closing> closings = {
      {"Paste clicked", open_by_pointer, click_item("Paste"), "abcopiedz"},
      {"Escape after a right click", open_by_pointer, escape, "abz"},
      {"Escape after the Menu key", open_by_key, escape, "abz"},
      {"Paste clicked after the Menu key", open_by_key, click_item("Paste"), "abcopiedz"},
  };
  for (const Closing& closing : closings) {
    SCOPED_TRACE(closing.way);
    gdk_clipboard_set_text(gtk_widget_get_clipboard(field), "copied");
    ASSERT_TRUE(gtk_widget_grab_focus(field));
    settle();
    ASSERT_TRUE(press("ctrl+a"));
    ASSERT_TRUE(type_text("ab"));
    ASSERT_TRUE(shows("ab")) << field_text();
    ASSERT_TRUE(closing.open());
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(
        qor_testing::pump_until([&] { return (menu = shown_popover(field)) != nullptr; }, 3s))
        << "the field's menu did not open";
    settle();
    ASSERT_TRUE(closing.close(menu));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(field) == nullptr; }, 3s));
    settle();
    EXPECT_TRUE(focus_in(field)) << focus_text();
    ASSERT_TRUE(type_text("z"));
    EXPECT_TRUE(shows(closing.after)) << "typed after the menu: " << field_text() << "; focus "
                                      << focus_text();
  }
}

// The name field's menu offers Insert Emoji beside Select All, and picking it opens the emoji
// chooser on that field.
TEST_F(LoomFocusReturn, TheNameFieldsMenuOpensTheEmojiChooser) {
  const RootContent content = show_focused(2);
  GtkWidget* const field = name_field();
  ASSERT_NE(field, nullptr);
  const auto shown_chooser = [&]() -> GtkWidget* {
    for (GtkWidget* chooser : widgets_of_type(field, GTK_TYPE_EMOJI_CHOOSER)) {
      if (gtk_widget_get_visible(chooser)) return chooser;
    }
    return nullptr;
  };
  ASSERT_EQ(shown_chooser(), nullptr);
  ASSERT_TRUE(right_click(name_text()));
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return (menu = shown_popover(field)) != nullptr; }, 3s))
      << "the field's menu did not open";
  settle();
  GtkWidget* const entry = label_reading(menu, "Insert Emoji");
  ASSERT_NE(entry, nullptr) << "no Insert Emoji in the field's menu";
  ASSERT_TRUE(qor_testing::click_with_pointer(entry));
  GtkWidget* chooser = nullptr;
  EXPECT_TRUE(qor_testing::pump_until([&] { return (chooser = shown_chooser()) != nullptr; }, 3s))
      << "no emoji chooser opened; focus on " << focus_text();
  if (chooser != nullptr) gtk_popover_popdown(GTK_POPOVER(chooser));
  settle();
}

// With one editing entry of the name field's menu enabled (beside Insert Emoji, which an
// editable field always offers), the arrows keep the focus on the entries: the menu's scrolling
// pane, which has no name, never takes it.
TEST_F(LoomFocusReturn, TheArrowsInTheNameFieldsMenuStayOnItsEntries) {
  const RootContent content = show_focused(2);
  GtkWidget* const field = name_field();
  ASSERT_NE(field, nullptr);
  struct OneEntry {
    std::string_view entry;
    std::string_view text;     // the field's text, the cursor at its end
    const char* clipboard;     // none: the clipboard holds nothing
  };
  const std::vector<OneEntry> cases = {
      {"Select All", "ab", nullptr},
      {"Paste", "", "copied"},
  };
  for (const OneEntry& one : cases) {
    SCOPED_TRACE(one.entry);
    GdkClipboard* clipboard = gtk_widget_get_clipboard(field);
    if (one.clipboard != nullptr) {
      gdk_clipboard_set_text(clipboard, one.clipboard);
    } else {
      gdk_clipboard_set_content(clipboard, nullptr);
    }
    ASSERT_TRUE(gtk_widget_grab_focus(field));
    settle();
    ASSERT_TRUE(press("ctrl+a"));
    ASSERT_TRUE(press("BackSpace"));
    if (!one.text.empty()) {
      ASSERT_TRUE(type_text(std::string(one.text)));
    }
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return gtk_editable_get_text(GTK_EDITABLE(field)) == one.text; }, 3s));
    settle();
    ASSERT_TRUE(press("Menu"));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(
        qor_testing::pump_until([&] { return (menu = shown_popover(field)) != nullptr; }, 3s))
        << "the field's menu did not open";
    settle();
    for (const char* key : {"Down", "Down", "Down", "Up", "Up", "Up"}) {
      ASSERT_TRUE(press(key));
      settle();
      GtkWidget* const focused = focus();
      EXPECT_TRUE(focused != nullptr && gtk_widget_is_ancestor(focused, menu) &&
                  (label_reading(focused, one.entry) != nullptr ||
                   label_reading(focused, "Insert Emoji") != nullptr))
          << "after " << key << " the focus is on " << focus_text();
    }
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(field) == nullptr; }, 3s));
    settle();
  }
}

// With many items, Tab from any row goes on to what follows the list, and Shift+Tab back into it
// lands on one row, from where Shift+Tab goes on to what comes before the list; the arrows move
// from row to row.
TEST_F(LoomFocusReturn, TheListIsOneTabStopAndTheArrowsMoveInIt) {
  constexpr int kItems = 30;
  const RootContent content = show_focused(kItems);
  GtkWidget* const field = name_field();
  const auto row = [&](int i) {
    return list_row_titled(window(), "item " + std::to_string(i));
  };
  ASSERT_TRUE(qor_testing::pump_until([&] { return row(1) != nullptr; }));
  GtkWidget* const list = gtk_widget_get_ancestor(row(1), GTK_TYPE_LIST_VIEW);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(row(1)));
  settle();

  // The arrows move between rows.
  ASSERT_TRUE(press("Down"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(row(2)); }, 3s)) << focus_text();
  ASSERT_TRUE(press("Up"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(row(1)); }, 3s)) << focus_text();

  // One Tab leaves the list; a few more reach the name field, far fewer than there are rows.
  ASSERT_TRUE(press("Tab"));
  settle();
  EXPECT_FALSE(focus_in(list)) << "Tab stays in the list: " << focus_text();
  int presses = 1;
  while (!focus_in(field) && presses < kItems + 10) {
    ASSERT_TRUE(press("Tab"));
    settle();
    ++presses;
  }
  EXPECT_TRUE(focus_in(field)) << focus_text();
  EXPECT_LE(presses, 6) << "Tab presses from the first row to the name field";

  // Back into the list with Shift+Tab: one row holds the focus, and the next Shift+Tab leaves the
  // list backwards, to what comes before it.
  presses = 0;
  while (!focus_in(list) && presses < 10) {
    ASSERT_TRUE(press("shift+Tab"));
    settle();
    ++presses;
  }
  ASSERT_TRUE(focus_in(list)) << focus_text();
  ASSERT_TRUE(press("shift+Tab"));
  settle();
  EXPECT_FALSE(focus_in(list)) << "Shift+Tab stays in the list: " << focus_text();
  // And forward again: the list is entered once, then left with the next Tab.
  ASSERT_TRUE(press("Tab"));
  settle();
  EXPECT_TRUE(focus_in(list)) << focus_text();
  ASSERT_TRUE(press("Down"));
  settle();
  EXPECT_TRUE(focus_in(list)) << "the arrows stay in the list: " << focus_text();
  ASSERT_TRUE(press("Tab"));
  settle();
  EXPECT_FALSE(focus_in(list)) << focus_text();
}

}  // namespace
}  // namespace qorapp::focus_return_focus_test
