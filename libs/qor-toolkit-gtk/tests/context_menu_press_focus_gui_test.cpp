// Context menus driven by a real secondary button through the X test extension (xdotool): the
// menu is up while the button is still down, and the button coming up, where it went down, over
// an entry or away from the menu, leaves it open, chooses nothing, closes nothing and gives GTK
// nothing to warn about. A press with no menu to show is left to the gestures around.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "delivered_events.hpp"
#include "menus/menu_model.hpp"
#include "menus/text_field_menu.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qor_toolkit_gtk::context_menu_press_focus_gui_test {
namespace {

using namespace std::chrono_literals;
using qor_core::MenuItem;

MenuItem action(std::string label, std::uint64_t command) {
  qor_core::menu::Action item;
  item.label = std::move(label);
  item.command = command;
  return MenuItem{std::move(item)};
}

void collect(GtkWidget* top, GType type, std::vector<GtkWidget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(top, type)) out.push_back(top);
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    collect(child, type, out);
  }
}

// The shown menu whose popover hangs under `owner`; none.
GtkWidget* shown_menu_of(GtkWidget* owner) {
  std::vector<GtkWidget*> menus;
  collect(owner, GTK_TYPE_POPOVER_MENU, menus);
  for (GtkWidget* menu : menus) {
    if (gtk_widget_get_visible(menu) && gtk_widget_get_mapped(menu)) return menu;
  }
  return nullptr;
}

GtkWidget* label_reading(GtkWidget* top, const std::string& text) {
  std::vector<GtkWidget*> labels;
  collect(top, GTK_TYPE_LABEL, labels);
  for (GtkWidget* label : labels) {
    if (gtk_label_get_text(GTK_LABEL(label)) == text) return label;
  }
  return nullptr;
}

std::string moved_to(const qor_testing::XPoint& at) {
  return " mousemove --window " + std::to_string(at.window) + " " + std::to_string(at.x) + " " +
         std::to_string(at.y);
}

class ContextMenuPress : public testing::Test {
 protected:
  void SetUp() override {
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_window_set_child(GTK_WINDOW(window_), box_);
    fixed_ = gtk_button_new_with_label("Fixed");
    built_ = gtk_label_new("Built");
    gtk_widget_set_size_request(built_, -1, 40);
    field_ = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(field_), "hello");
    for (GtkWidget* child : {fixed_, built_, field_}) gtk_box_append(GTK_BOX(box_), child);
    attach_context_menu(fixed_, {action("Rename", 4), action("Remove", 5)});
    attach_context_menu_fn(built_, qor::share_fn<std::vector<MenuItem>(double, double)>(
                                       [](double, double) {
                                         return std::vector<MenuItem>{action("Open", 6),
                                                                      action("Close", 7)};
                                       }));
    give_text_field_menu(field_);
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(qor_testing::pump_until([&] { return qor_testing::x_point_of(field_).has_value(); },
                                        5s));
    ASSERT_TRUE(qor_testing::request_x_input_focus(window_));
    qor_testing::pump_until([] { return false; }, 200ms);
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window_)); }

  std::shared_ptr<Delivered> events_ = capture_delivered_events();
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* built_ = nullptr;
  GtkWidget* field_ = nullptr;
};

TEST_F(ContextMenuPress, TheSecondaryButtonOpensTheMenuAsItGoesDownAndItsReleaseChoosesNothing) {
  const std::string select_all =
      qor_reactive::untracked([] { return qor_localization::tr("qor_select_all"); });
  // Where the pointer goes before the button comes up: nowhere, onto an entry, or past the menu
  // into a corner of the window.
  enum class Release : std::uint8_t { InPlace, OverEntry, AwayFromMenu };
  struct Case {
    const char* name;
    GtkWidget* widget;
    Release release;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {"fixed menu, released where it went down", fixed_, Release::InPlace, ""},
      {"fixed menu, released over an entry", fixed_, Release::OverEntry, "Rename"},
      {"built menu, released where it went down", built_, Release::InPlace, ""},
      {"built menu, released over an entry", built_, Release::OverEntry, "Open"},
      {"built menu, released away from it", built_, Release::AwayFromMenu, ""},
      {"text field, released over an entry", field_, Release::OverEntry, select_all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(c.widget);
    ASSERT_TRUE(at.has_value());
    gtk_editable_select_region(GTK_EDITABLE(field_), 0, 0);
    const qor_testing::RecordWarnings warnings;
    ASSERT_EQ(std::system(("xdotool" + moved_to(*at) + " sleep 0.1 mousedown 3").c_str()), 0);
    GtkWidget* menu = nullptr;
    EXPECT_TRUE(qor_testing::pump_until([&] { return (menu = shown_menu_of(c.widget)) != nullptr; },
                                        3s))
        << "no menu while the button is down";
    // Every "closed" of the menu from now on: the release is no close.
    const auto opened = qor_core::GRef<GtkWidget>::retain(menu);
    auto closes = std::make_shared<int>(0);
    const gulong counting =
        opened ? qor_core::connect(opened.get(), "closed", [closes](GtkPopover*) { ++*closes; })
               : 0;
    std::string up = "xdotool";
    if (menu != nullptr && c.release == Release::OverEntry) {
      // Onto the entry once the menu has laid it out.
      GtkWidget* entry = nullptr;
      EXPECT_TRUE(qor_testing::pump_until(
          [&] {
            entry = label_reading(menu, c.entry);
            return entry != nullptr && gtk_widget_get_width(entry) > 0;
          },
          3s))
          << "no entry " << c.entry;
      if (const std::optional<qor_testing::XPoint> over =
              entry != nullptr ? qor_testing::x_point_of(entry) : std::nullopt) {
        up += moved_to(*over) + " sleep 0.2";
      }
    } else if (c.release == Release::AwayFromMenu) {
      const std::optional<qor_testing::XPoint> corner = qor_testing::x_point_of(box_, 0.97, 0.97);
      ASSERT_TRUE(corner.has_value());
      up += moved_to(*corner) + " sleep 0.2";
    }
    ASSERT_EQ(std::system((up + " mouseup 3").c_str()), 0);
    qor_testing::pump_until([] { return false; }, 300ms);
    menu = shown_menu_of(c.widget);
    EXPECT_NE(menu, nullptr) << "the menu closed as the button came up";
    EXPECT_EQ(*closes, 0) << "the menu told its handlers of a close as the button came up";
    EXPECT_EQ(events_->size(), 0u) << "the release chose an entry";
    if (c.widget == field_) {
      EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(field_), nullptr, nullptr))
          << "the release selected the field's text";
    }
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    // Once up, the menu has the keyboard as any menu has: Escape closes it, once.
    if (menu != nullptr) {
      ASSERT_EQ(std::system("xdotool key Escape"), 0);
      EXPECT_TRUE(qor_testing::pump_until([&] { return shown_menu_of(c.widget) == nullptr; }, 3s))
          << "Escape left the menu open";
      EXPECT_EQ(*closes, 1);
    }
    if (counting != 0) g_signal_handler_disconnect(opened.get(), counting);
    qor_testing::pump_until([] { return false; }, 200ms);
    events_->clear();
  }
}

// A widget whose builder has nothing to show leaves the secondary press to the gestures around
// it, as if it had no menu; one that shows a menu keeps the press to itself.
TEST_F(ContextMenuPress, APressWithNoMenuToShowIsLeftToTheGesturesAround) {
  auto items = std::make_shared<std::vector<MenuItem>>();
  GtkWidget* bare = gtk_label_new("Bare");
  gtk_widget_set_size_request(bare, -1, 40);
  gtk_box_append(GTK_BOX(box_), bare);
  attach_context_menu_fn(bare, qor::share_fn<std::vector<MenuItem>(double, double)>(
                                   [items](double, double) { return *items; }));
  auto box_presses = std::make_shared<int>(0);
  GtkGesture* around = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(around), GDK_BUTTON_SECONDARY);
  qor_core::connect(around, "pressed",
                    [box_presses](GtkGestureClick*, int, double, double) { ++*box_presses; });
  gtk_widget_add_controller(box_, GTK_EVENT_CONTROLLER(around));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return qor_testing::x_point_of(bare).has_value(); }, 5s));

  struct Case {
    const char* name;
    std::vector<MenuItem> items;
    int box_presses;  // what the box's own gesture sees of the press
  };
  const std::vector<Case> cases = {
      {"nothing to show", {}, 1},
      {"a menu to show", {action("Open", 8)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *items = c.items;
    *box_presses = 0;
    const qor_testing::RecordWarnings warnings;
    const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(bare);
    ASSERT_TRUE(at.has_value());
    ASSERT_EQ(std::system(("xdotool" + moved_to(*at) + " sleep 0.1 mousedown 3").c_str()), 0);
    // The box sees the press before the menu would be up: once either is, the press is told.
    const bool told = qor_testing::pump_until(
        [&] { return *box_presses > 0 || shown_menu_of(bare) != nullptr; }, 3s);
    ASSERT_EQ(std::system("xdotool mouseup 3"), 0);
    EXPECT_TRUE(told) << "neither the menu nor the box saw the press";
    EXPECT_EQ(*box_presses, c.box_presses);
    GtkWidget* menu = shown_menu_of(bare);
    EXPECT_EQ(menu != nullptr, !c.items.empty());
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    if (menu != nullptr) {
      ASSERT_EQ(std::system("xdotool key Escape"), 0);
      EXPECT_TRUE(qor_testing::pump_until([&] { return shown_menu_of(bare) == nullptr; }, 3s));
    }
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::context_menu_press_focus_gui_test
