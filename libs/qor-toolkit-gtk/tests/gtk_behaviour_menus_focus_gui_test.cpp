// A plain GTK menu opened with autohide as a mouse button goes down still takes the pointer under
// the held button, so the release chooses the entry under it and closes the menu
// (ContextMenuRelease). Driven with the X server's own pointer (xdotool).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "gtk_behaviour_fixture.hpp"  // after gtest: Xlib defines None
#include "qor/num.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_menus_focus_gui_test {
namespace {

using namespace std::chrono_literals;
using qor_core::GRef;

GtkWidget* label_reading(GtkWidget* top, const char* text) {
  if (GTK_IS_LABEL(top) && g_strcmp0(gtk_label_get_text(GTK_LABEL(top)), text) == 0) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = label_reading(child, text)) return found;
  }
  return nullptr;
}

std::string moved_to(const qor_testing::XPoint& at) {
  return " mousemove --window " + std::to_string(at.window) + " " + std::to_string(at.x) + " " +
         std::to_string(at.y);
}

// What came of the menu a press opened (held weakly: the menu's own handler holds this record).
struct Opened {
  qor_core::GWeak<GtkWidget> menu;
  int chosen = 0;
  int closes = 0;
};

using GtkBehaviourMenus = PlainGtkTest;

TEST_F(GtkBehaviourMenus, TheReleaseOfThePressThatOpenedAMenuChoosesTheEntryUnderIt) {
  if (fixed_here(GtkCorrection::ContextMenuRelease)) GTEST_SKIP() << "not needed on this GTK";
  auto opened = std::make_shared<Opened>();
  GtkWidget* target = gtk_label_new("Target");
  gtk_widget_set_size_request(target, 200, 100);
  const auto actions = GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  const auto open = GRef<GSimpleAction>::adopt(g_simple_action_new("open", nullptr));
  qor_core::connect(open.get(), "activate",
                    [opened](GSimpleAction*, GVariant*) { ++opened->chosen; });
  g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(open.get()));
  gtk_widget_insert_action_group(target, "test", G_ACTION_GROUP(actions.get()));
  // The menu opens with autohide as the secondary button goes down, as GTK's own menus do.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  qor_core::connect(click, "pressed", [opened](GtkGestureClick* gesture, int, double x, double y) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    const auto model = GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(model.get(), "Open", "test.open");
    GtkWidget* menu = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
    gtk_widget_set_parent(menu, gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
    gtk_popover_set_has_arrow(GTK_POPOVER(menu), FALSE);
    const GdkRectangle point{qor::sat_cast<int>(x), qor::sat_cast<int>(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(menu), &point);
    gtk_popover_set_autohide(GTK_POPOVER(menu), TRUE);
    qor_core::connect(menu, "closed", [opened](GtkPopover*) { ++opened->closes; });
    opened->menu.set(menu);
    gtk_popover_popup(GTK_POPOVER(menu));
  });
  gtk_widget_add_controller(target, GTK_EVENT_CONTROLLER(click));
  // A popover goes before the widget it hangs under.
  qor_core::connect(target, "destroy", [](GtkWidget* going) {
    for (GtkWidget* child = gtk_widget_get_first_child(going); child != nullptr;) {
      GtkWidget* next = gtk_widget_get_next_sibling(child);
      if (GTK_IS_POPOVER(child)) gtk_widget_unparent(child);
      child = next;
    }
  });
  GtkWidget* window = show_in_window(target);
  ASSERT_TRUE(activate(window));
  const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(target);
  ASSERT_TRUE(at.has_value());

  const qor_testing::RecordWarnings warnings;  // GTK warns of a release it never saw pressed
  ASSERT_EQ(std::system(("xdotool" + moved_to(*at) + " sleep 0.1 mousedown 3").c_str()), 0);
  // The pointer goes onto the entry once the menu has laid it out.
  GtkWidget* entry = nullptr;
  const bool shown = qor_testing::pump_until(
      [&] {
        const GRef<GtkWidget> menu = opened->menu.lock();
        entry =
            menu && gtk_widget_get_mapped(menu.get()) ? label_reading(menu.get(), "Open") : nullptr;
        return entry != nullptr && gtk_widget_get_width(entry) > 0;
      },
      3s);
  const std::optional<qor_testing::XPoint> over =
      shown ? qor_testing::x_point_of(entry) : std::nullopt;
  std::string up = "xdotool";
  if (over) up += moved_to(*over) + " sleep 0.2";
  ASSERT_EQ(std::system((up + " mouseup 3").c_str()), 0);
  ASSERT_TRUE(over.has_value()) << "no menu with an entry Open while the button is down";

  const std::string no_longer = no_longer_message(
      "ContextMenuRelease",
      "lets the release of the button that opened a menu with autohide choose the entry under it");
  EXPECT_TRUE(qor_testing::pump_until([&] { return opened->chosen > 0; }, 3s)) << no_longer;
  const GRef<GtkWidget> menu = opened->menu.lock();
  EXPECT_FALSE(menu && gtk_widget_get_mapped(menu.get())) << no_longer;
  EXPECT_EQ(opened->closes, 1) << no_longer;
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_menus_focus_gui_test
