// Context menus driven by a real secondary button through the X test extension (xdotool): the
// menu is up while the button is still down, and the button coming up, where it went down or over
// an entry, leaves it open, chooses nothing and gives GTK nothing to warn about.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "delivered_events.hpp"
#include "menus/menu_model.hpp"
#include "menus/text_field_menu.hpp"
#include "qor/function.hpp"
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
  struct Case {
    const char* name;
    GtkWidget* widget;
    std::string entry;  // the entry the pointer goes onto before the button comes up; none
  };
  const std::vector<Case> cases = {
      {"fixed menu, released where it went down", fixed_, ""},
      {"fixed menu, released over an entry", fixed_, "Rename"},
      {"built menu, released where it went down", built_, ""},
      {"built menu, released over an entry", built_, "Open"},
      {"text field, released over an entry", field_, select_all},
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
    std::string up = "xdotool";
    if (menu != nullptr && !c.entry.empty()) {
      GtkWidget* entry = label_reading(menu, c.entry);
      EXPECT_NE(entry, nullptr) << "no entry " << c.entry;
      if (const std::optional<qor_testing::XPoint> over =
              entry != nullptr ? qor_testing::x_point_of(entry) : std::nullopt) {
        up += moved_to(*over) + " sleep 0.2";
      }
    }
    ASSERT_EQ(std::system((up + " mouseup 3").c_str()), 0);
    qor_testing::pump_until([] { return false; }, 300ms);
    menu = shown_menu_of(c.widget);
    EXPECT_NE(menu, nullptr) << "the menu closed as the button came up";
    EXPECT_EQ(events_->size(), 0u) << "the release chose an entry";
    if (c.widget == field_) {
      EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(field_), nullptr, nullptr))
          << "the release selected the field's text";
    }
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    // Once up, the menu has the keyboard as any menu has: Escape closes it.
    if (menu != nullptr) {
      ASSERT_EQ(std::system("xdotool key Escape"), 0);
      EXPECT_TRUE(qor_testing::pump_until([&] { return shown_menu_of(c.widget) == nullptr; }, 3s))
          << "Escape left the menu open";
    }
    qor_testing::pump_until([] { return false; }, 200ms);
    events_->clear();
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::context_menu_press_focus_gui_test
