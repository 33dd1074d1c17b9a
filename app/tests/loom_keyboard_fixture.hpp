#pragma once
// Loom's main window on the focus display, driven as a user drives it: real key presses and
// pointer clicks sent through the X test extension (xdotool) to the window holding the X input
// focus, and what a test waits for after them.

#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::test_support {

// The focusable row around the list row titled `title`.
inline constexpr auto focusable_row = &list_row_titled;

// Presses keys as a keyboard does ("shift+F10", "Delete"), or types text.
inline bool press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}
inline bool type_text(const std::string& text) {
  return std::system(("xdotool type --delay 30 '" + text + "'").c_str()) == 0;
}

// A click of the secondary button at the widget's centre, as a mouse does.
inline bool right_click(GtkWidget* widget) {
  const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(widget);
  if (!at) return false;
  const std::string command = "xdotool mousemove --window " + std::to_string(at->window) + " " +
                              std::to_string(at->x) + " " + std::to_string(at->y) + " click 3";
  return std::system(command.c_str()) == 0;
}

// Loom's items as stored: `count` of them named "item 1", "item 2", …
inline std::string stored_items(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) json += ",";
    json += "[" + std::to_string(i) + ",\"item " + std::to_string(i) + "\",false,\"Note\",\"Blue\"]";
  }
  return json + "]";
}

// Runs until what was sent has been handled: the keys and clicks xdotool sent (its X requests
// are processed by the time it exits) reach GTK through a round trip to the X server, and the
// main loop then runs until it has nothing ready to do. What follows later (a frame, a timer)
// is waited for by its own condition.
inline void settle() {
  qor_reactive::drain_effects();
  gdk_display_sync(gdk_display_get_default());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_main_context_iteration(nullptr, FALSE) && std::chrono::steady_clock::now() < deadline) {
  }
  qor_reactive::drain_effects();
}

class LoomKeyboardTest : public LoomWindowTest {
 protected:
  explicit LoomKeyboardTest(std::string app_id) : LoomWindowTest(std::move(app_id)) {}

  // Loom's Items with milk (1) and bread (2), `selected` chosen, shown and holding the X input
  // focus.
  RootContent show_focused_items(std::optional<std::uint64_t> selected) {
    return show_focused(
        R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"]])json", selected);
  }
  GtkWidget* window() const { return GTK_WIDGET(main_.window); }
  GtkWidget* focus() const { return gtk_root_get_focus(GTK_ROOT(main_.window)); }
  // The node holds the widget: a plain pointer is answered from inside the borrow.
  static GtkWidget* native_of(std::string_view id) {
    return qor_core::with_tree([&](qor_core::Tree& t) -> GtkWidget* {
      const std::optional<qor_core::NodeId> node =
          qor_core::TreeElementIds(t).find_by_element_id(id);
      if (!node) return nullptr;
      const auto widget = qor_core::TreeStructure(t).native_handle(*node);
      return widget ? GTK_WIDGET(widget->get()) : nullptr;
    });
  }
  // Shows Loom's Items holding `items` (JSON as stored), `selected` chosen, with the X input focus
  // and the pointer resting outside the window, where no earlier test's click left it over a
  // list that opens or a menu bar.
  RootContent show_focused(std::string_view items, std::optional<std::uint64_t> selected) {
    EXPECT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey, std::string(items)));
    EXPECT_EQ(std::system("xdotool mousemove 1270 1010"), 0);
    // The size the tree lays the content out at: the pointer reaches every control.
    gtk_window_set_default_size(GTK_WINDOW(main_.window), 960, 640);
    RootContent content = show_items(selected);
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window()); }));
    EXPECT_TRUE(qor_testing::request_x_input_focus(window()));
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return gtk_window_is_active(GTK_WINDOW(main_.window)) != FALSE; }));
    // The list builds its rows after it is laid out: a test starts once every item has its row.
    EXPECT_TRUE(qor_testing::pump_until([&] { return missing_rows(content).empty(); }))
        << "no rows built for " << testing::PrintToString(missing_rows(content));
    // Laid out and drawn where the pointer will find them.
    EXPECT_TRUE(painted_frame());
    settle();
    return content;
  }
  // Whether the window paints a frame within the deadline: what was built before is laid out.
  bool painted_frame() const {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window());
    if (clock == nullptr) return false;
    auto painted = std::make_shared<bool>(false);
    const gulong handler = qor_core::connect(clock, "after-paint",
                                             [painted](GdkFrameClock*) { *painted = true; });
    gtk_widget_queue_draw(window());
    const bool done = qor_testing::pump_until([&] { return *painted; });
    g_signal_handler_disconnect(clock, handler);
    return done;
  }
  // The titles of the first shown items (as many as the window shows at once) that have no list
  // row yet.
  std::vector<std::string> missing_rows(const RootContent& content) const {
    constexpr std::size_t kRowsShownAtOnce = 5;
    std::vector<std::string> missing;
    std::vector<std::uint64_t> shown = content.scene.visible_items();
    shown.resize(std::min(shown.size(), kRowsShownAtOnce));
    for (std::uint64_t id : shown) {
      std::string title = model::item_title(content.scene.name(id).get_untracked());
      if (focusable_row(window(), title) == nullptr) missing.push_back(std::move(title));
    }
    return missing;
  }
  // Gives the focus to the row titled `title`, which must be built.
  ::testing::AssertionResult focus_row(std::string_view title) const {
    GtkWidget* row = focusable_row(window(), title);
    if (row == nullptr) return ::testing::AssertionFailure() << "no row " << title;
    if (!gtk_widget_grab_focus(row)) {
      return ::testing::AssertionFailure() << "row " << title << " takes no focus";
    }
    settle();
    return ::testing::AssertionSuccess();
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
  // The popover shown at or under `top`, if any.
  static GtkWidget* shown_popover(GtkWidget* top) {
    for (GtkWidget* popover : widgets_of_type(top, GTK_TYPE_POPOVER)) {
      if (gtk_widget_get_visible(popover)) return popover;
    }
    return nullptr;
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
                                 std::chrono::seconds(3))) {
      return ::testing::AssertionFailure() << "no item " << item << " shown";
    }
    settle();
    if (!qor_testing::click_with_pointer(entry)) {
      return ::testing::AssertionFailure() << "item " << item << " not clicked";
    }
    if (!qor_testing::pump_until([&] { return !menu_open(bars[0]); }, std::chrono::seconds(3))) {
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
  // The first widget of `type` on screen.
  GtkWidget* shown_of_type(GType type) const {
    for (GtkWidget* widget : widgets_of_type(window(), type)) {
      if (gtk_widget_get_mapped(widget)) return widget;
    }
    return nullptr;
  }
  GtkWidget* shown_search() const { return shown_of_type(GTK_TYPE_SEARCH_ENTRY); }
  GtkWidget* shown_list() const { return shown_of_type(GTK_TYPE_LIST_VIEW); }
  // The button on screen whose tooltip reads `tip`.
  GtkWidget* shown_button(std::string_view tip) const {
    for (GtkWidget* button : widgets_of_type(window(), GTK_TYPE_BUTTON)) {
      const char* text = gtk_widget_get_tooltip_text(button);
      if (text != nullptr && text == tip && gtk_widget_get_mapped(button)) return button;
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

  // The width of the window's content: the window less its frame.
  int content_width() const { return gtk_widget_get_width(window()); }
  // The least width of the window's content, as GTK measures the window.
  int least_content_width() const {
    int minimum = 0;
    gtk_widget_measure(window(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr,
                       nullptr);
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window()), &width, &height);
    return minimum - (width - content_width());
  }
  // Asks once for a content `width` pixels wide, as a user drags the window's edge, and waits for
  // the window to take it and draw it.
  ::testing::AssertionResult resize_content(int width) {
    int default_width = 0;
    int default_height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window()), &default_width, &default_height);
    gtk_window_set_default_size(GTK_WINDOW(window()), default_width + width - content_width(),
                                default_height);
    if (!qor_testing::pump_until([&] { return content_width() == width; })) {
      return ::testing::AssertionFailure()
             << "asked for " << width << " the content stays " << content_width()
             << " wide; it needs at least " << least_content_width();
    }
    if (!painted_frame()) return ::testing::AssertionFailure() << "no frame drawn";
    settle();
    return ::testing::AssertionSuccess();
  }
};

}  // namespace qorapp::test_support
