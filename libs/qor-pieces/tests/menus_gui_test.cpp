// A context menu on a label, built through the GTK backend: a secondary-button click pops the
// native menu up, and activating its item runs the item's handler once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pieces_gui_support.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/widget_controllers.hpp"

namespace menus_gui_test {
namespace {

using qor_core::NodeId;

using MenusGui = qor_pieces_test::GtkTreeTest;

// Clicks the widget's secondary-button gesture at a point, as a button-3 click does.
void press_secondary(GtkWidget* widget, double x, double y) {
  for (const auto& controller : qor_testing::widget_controllers(widget)) {
    // The type check comes first because the button may only be read from a single-pointer
    // gesture; other controllers and gestures for other buttons are skipped.
    if (GTK_IS_GESTURE_CLICK(controller.get()) && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(
                                                      controller.get())) == GDK_BUTTON_SECONDARY) {
      // The handlers run inside these calls, so no real pointer event or main loop turn is needed.
      // The arguments go through varargs, where x and y have to be doubles and the 1 is the press
      // count.
      g_signal_emit_by_name(controller.get(), "pressed", 1, x, y);
      g_signal_emit_by_name(controller.get(), "released", 1, x, y);
    }
  }
}

// The first action name in `model`, its sections and submenus included.
std::optional<std::string> first_action(GMenuModel* model) {
  // Goes depth first: an item's own action wins, then its section, then its submenu, and only then
  // the next item.
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* action = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      // The lookup hands over an allocated string, so the owner frees it once the text is copied
      // out.
      return std::string(qor_core::GOwned<gchar>(action).get());
    }
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      // The link comes back as a new reference or null, and adopting it avoids counting it twice.
      const auto inner =
          qor_core::GRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, link));
      if (!inner) continue;
      // An empty section or submenu yields nothing, and the search goes on behind it.
      if (std::optional<std::string> found = first_action(inner.get())) return found;
    }
  }
  return std::nullopt;
}

// The action name of the shown menu's first item, from the popover under `widget`.
std::optional<std::string> first_item_action(GtkWidget* widget) {
  // Only direct children are looked at, and the first popover that has a model decides the answer,
  // even when that model holds no action.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER_MENU(child)) continue;
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(child));
    if (model != nullptr) return first_action(model);
  }
  return std::nullopt;
}

TEST_F(MenusGui, ASecondaryPressOnALabelShowsItsMenuAndTheItemRunsItsHandler) {
  // Shared, because the builder and the item's handler each keep a copy of the pointer.
  auto runs = std::make_shared<int>(0);
  const NodeId label = qor_reactive::with_owner(owner_, [&] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_pieces::Label("Row")
        .context_menu(qor::share_fn<std::vector<qor_pieces::MenuEntry>(double, double)>(
            [runs](double, double) {
              std::vector<qor_pieces::MenuEntry> entries;
              entries.push_back(qor_pieces::MenuEntry::item(std::string("Open"))
                                    .action(qor::share_fn<void()>([runs] { ++*runs; })));
              return entries;
            }))
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* widget = widget_of(label);
  ASSERT_TRUE(GTK_IS_LABEL(widget));

  press_secondary(widget, 4, 4);
  const std::optional<std::string> action = first_item_action(widget);
  ASSERT_TRUE(action.has_value()) << "the press showed the native menu";
  // The name is resolved from the label, the widget the menu hangs on. The item carries no target
  // value, hence the null parameter.
  EXPECT_TRUE(gtk_widget_activate_action(widget, action->c_str(), nullptr));
  ASSERT_TRUE(qor_testing::pump_until([&] { return *runs > 0; }));
  // The condition is never true, so this keeps the loop turning for 50 ms. A second, late run of
  // the handler would then show up in the count.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(*runs, 1);
  // The menu is closed while the label still exists, and the loop gets another 50 ms to work that
  // off before the fixture tears down.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) gtk_popover_popdown(GTK_POPOVER(child));
  }
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
}

// The application's builder is asked with the point each gesture reports, in the label's own
// coordinates, not with a fixed origin.
TEST_F(MenusGui, EachGestureAsksTheBuilderWithItsPointInTheWidget) {
  auto asked = std::make_shared<std::vector<std::pair<double, double>>>();
  const NodeId label = qor_reactive::with_owner(owner_, [&] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_pieces::Label("Row")
        .context_menu(qor::share_fn<std::vector<qor_pieces::MenuEntry>(double, double)>(
            [asked](double x, double y) {
              asked->emplace_back(x, y);
              // An empty menu is enough here, since only the points passed in matter.
              return std::vector<qor_pieces::MenuEntry>{};
            }))
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* widget = widget_of(label);
  ASSERT_TRUE(GTK_IS_LABEL(widget));

  // The fractional 12.5 would expose a point rounded to whole numbers on its way to the builder.
  press_secondary(widget, 7, 12.5);
  for (const auto& controller : qor_testing::widget_controllers(widget)) {
    if (GTK_IS_GESTURE_LONG_PRESS(controller.get())) {
      // A long press reports only a point, without a press count. The literals are written as
      // doubles because varargs would not convert integers.
      g_signal_emit_by_name(controller.get(), "pressed", 30.0, 4.0);
    }
  }
  // Exactly two entries in this order: the click asks once although it sends both a press and a
  // release, and the long press asks once.
  EXPECT_EQ(*asked, (std::vector<std::pair<double, double>>{{7, 12.5}, {30, 4}}));
}

}  // namespace
}  // namespace menus_gui_test
