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
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::focus_return_focus_test {
namespace {

using namespace std::chrono_literals;

using test_support::widgets_of_type;

bool press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}
bool type_text(const std::string& text) {
  return std::system(("xdotool type --delay 30 '" + text + "'").c_str()) == 0;
}
// A click of the secondary button at the widget's centre, as a mouse does.
bool right_click(GtkWidget* widget) {
  const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(widget);
  if (!at) return false;
  const std::string command = "xdotool mousemove --window " + std::to_string(at->window) + " " +
                              std::to_string(at->x) + " " + std::to_string(at->y) + " click 3";
  return std::system(command.c_str()) == 0;
}

void settle() {
  qor_reactive::drain_effects();
  qor_testing::pump_until([] { return false; }, 100ms);
}

// Loom's items as stored: `count` of them named "item 1", "item 2", …
std::string stored_items(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) json += ",";
    json += "[" + std::to_string(i) + ",\"item " + std::to_string(i) + "\",false,\"Note\",\"Blue\"]";
  }
  return json + "]";
}

class LoomFocusReturn : public test_support::LoomWindowTest {
 protected:
  LoomFocusReturn() : LoomWindowTest("dev.qor.loom.FocusReturnTest") {}

  // Loom's Items holding `count` items, the first chosen, shown with the X input focus.
  RootContent show_focused(int count) {
    EXPECT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey, stored_items(count)));
    gtk_window_set_default_size(GTK_WINDOW(main_.window), 960, 640);
    RootContent content = show_items(1);
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window()); }));
    EXPECT_TRUE(qor_testing::request_x_input_focus(window()));
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return gtk_window_is_active(GTK_WINDOW(main_.window)) != FALSE; }));
    EXPECT_TRUE(qor_testing::pump_until([&] { return name_field() != nullptr; }));
    settle();
    return content;
  }
  GtkWidget* window() const { return GTK_WIDGET(main_.window); }
  GtkWidget* focus() const { return gtk_root_get_focus(GTK_ROOT(main_.window)); }
  static GtkWidget* name_field() { return test_support::element_widget(ids::field_name()); }
  bool focus_in(GtkWidget* widget) const {
    GtkWidget* focused = focus();
    return widget != nullptr && focused != nullptr &&
           (focused == widget || gtk_widget_is_ancestor(focused, widget));
  }
  // What holds the focus, for failure messages: its type and those around it, and its text.
  std::string focus_text() const {
    GtkWidget* focused = focus();
    if (focused == nullptr) return "nothing";
    std::string text = G_OBJECT_TYPE_NAME(focused);
    for (GtkWidget* up = gtk_widget_get_parent(focused); up != nullptr;
         up = gtk_widget_get_parent(up)) {
      text += std::string("<") + G_OBJECT_TYPE_NAME(up);
    }
    for (GtkWidget* label : widgets_of_type(focused, GTK_TYPE_LABEL)) {
      text += std::string(" \"") + gtk_label_get_text(GTK_LABEL(label)) + "\"";
    }
    return text;
  }
  static GtkWidget* shown_label(GtkWidget* top, std::string_view text) {
    for (GtkWidget* label : widgets_of_type(top, GTK_TYPE_LABEL)) {
      if (gtk_label_get_text(GTK_LABEL(label)) == text && gtk_widget_get_mapped(label))
        return label;
    }
    return nullptr;
  }
  static GtkWidget* shown_popover(GtkWidget* top) {
    for (GtkWidget* popover : widgets_of_type(top, GTK_TYPE_POPOVER)) {
      if (gtk_widget_get_visible(popover)) return popover;
    }
    return nullptr;
  }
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
      {"Color", ids::field_tint(),
       [&] { return static_cast<int>(content.scene.tint(1).get_untracked()); },
       "Orange"},
      {"Type", ids::field_kind(),
       [&] { return static_cast<int>(content.scene.kind(1).get_untracked()); },
       "To-do"},
  };
  enum class Close { KeyboardPick, PointerPick, Escape };
  for (const Picker& picker : pickers) {
    for (const Close close : {Close::KeyboardPick, Close::PointerPick, Close::Escape}) {
      SCOPED_TRACE(std::string(picker.name) + " closed by " +
                   (close == Close::KeyboardPick  ? "Down, Return"
                    : close == Close::PointerPick ? "a click on an option"
                                                  : "Escape"));
      GtkWidget* const drop_down = test_support::element_widget(picker.id);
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
          GtkWidget* option = shown_label(shown_popover(drop_down), picker.clicked_option);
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
    return [this, item](GtkWidget* menu) {
      return qor_testing::click_with_pointer(shown_label(menu, item));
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
        qor_testing::pump_until([&] { return (menu = shown_popover(name_text())) != nullptr; }, 3s))
        << "the field's menu did not open";
    settle();
    ASSERT_TRUE(closing.close(menu));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(name_text()) == nullptr; }, 3s));
    settle();
    EXPECT_TRUE(focus_in(field)) << focus_text();
    ASSERT_TRUE(type_text("z"));
    EXPECT_TRUE(shows(closing.after)) << "typed after the menu: " << field_text() << "; focus "
                                      << focus_text();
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
    return test_support::list_row_titled(window(), "item " + std::to_string(i));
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
