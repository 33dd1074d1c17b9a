// The backend's menu bar in an application window built like the real one: the bar goes below
// the header bar of the window's own toolbar view, the menus in the platform's order, and its
// commands reach the window root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compat/toolbar_view.hpp"
#include "delivered_events.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::menu_bar_window_gui_test {
namespace {

using qor_core::GRef;
using qor_core::MenuItem;
using qor_core::TreeEvent;
namespace menu = qor_core::menu;

// The one item keeps the menu from being empty. Its label is built from the submenu's label before
// that string is moved from below, so the two steps cannot change places.
MenuItem submenu(std::string label, std::uint64_t command) {
  menu::Action entry;
  entry.label = label + " item";
  entry.command = command;
  return MenuItem{menu::Submenu{std::move(label), {MenuItem{entry}}, std::nullopt}};
}

// The labels of the model's items, sections read through.
void collect_labels(GMenuModel* model, std::vector<std::string>& labels) {
  // An item with a label is recorded and not entered, so a submenu gives its own title and not
  // those of its items. Only an unlabelled item is followed, through its section link, which
  // yields one flat list in display order.
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    char* label = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
      // The attribute call hands over a newly allocated string. The owner frees it at the end of
      // the statement, after the vector has made its copy.
      labels.emplace_back(qor_core::GOwned<gchar>(label).get());
    } else if (const auto section = qor_core::GRef<GMenuModel>::adopt(
                   g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION))) {
      collect_labels(section.get(), labels);
    }
  }
}

std::vector<std::string> top_labels(GMenuModel* model) {
  std::vector<std::string> labels;
  collect_labels(model, labels);
  return labels;
}

TEST(MenuBarInWindow, GoesBelowTheHeaderBarOfTheToolbarView) {
  auto events = capture_delivered_events();
  const GRef<GtkApplication> app =
      qor_testing::registered_test_application("org.qor.MenuBarWindowTest");
  GtkWidget* window = gtk_application_window_new(app.get());
  GtkWidget* view = toolbar_view_new();
  toolbar_view_add_top_bar(view, gtk_header_bar_new());
  GtkWidget* content = gtk_fixed_new();
  toolbar_view_set_content(view, content);
  gtk_window_set_child(GTK_WINDOW(window), view);

  GtkBackend backend;
  backend.set_main_content(content);
  // Passed out of order on purpose: Help comes first here but is expected last in the bar, and
  // Edit is expected before Tools.
  backend.install_menu_bar({submenu("Help", 7), submenu("Edit", 3), submenu("Tools", 5)});

  GtkWidget* bars = toolbar_view_top_bars(view);
  EXPECT_TRUE(GTK_IS_HEADER_BAR(gtk_widget_get_first_child(bars)));
  GtkWidget* bar = gtk_widget_get_last_child(bars);
  ASSERT_TRUE(GTK_IS_POPOVER_MENU_BAR(bar));
  const std::vector<std::string> labels =
      top_labels(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar)));
  // A lower bound, so further menus in the bar would not fail the test. It also guards the call to
  // back() below, which needs a list that is not empty.
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels.back(), "Help");
  EXPECT_LT(std::find(labels.begin(), labels.end(), "Edit"),
            std::find(labels.begin(), labels.end(), "Tools"));

  // The action name is the prefix qormenu, then "a" and the command number, so a5 is the item
  // under Tools. Activating it from the content shows that widgets inside the window can resolve
  // the bar's actions.
  EXPECT_TRUE(gtk_widget_activate_action(content, "qormenu.a5", nullptr));
  EXPECT_EQ(*events, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{5}}}));
  backend.set_event_sink({});
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace qor_toolkit_gtk::menu_bar_window_gui_test
