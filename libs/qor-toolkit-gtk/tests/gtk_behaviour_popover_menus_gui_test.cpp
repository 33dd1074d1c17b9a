// A plain GTK popover menu still moves the focus past its last enabled entry onto the unnamed
// scrolling pane around its entries (MenuPaneFocus).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_behaviour_fixture.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_popover_menus_gui_test {
namespace {

using qor_core::GRef;

using GtkBehaviourPopoverMenus = PlainGtkTest;

TEST_F(GtkBehaviourPopoverMenus, TheFocusPastTheLastEnabledEntryGoesToTheScrollingPane) {
  if (fixed_here(GtkCorrection::MenuPaneFocus)) GTEST_SKIP() << "not needed on this GTK";
  // "Copy" has an action; "Paste" names one nobody added, so it is shown disabled.
  const auto actions = GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  const auto copy = GRef<GSimpleAction>::adopt(g_simple_action_new("copy", nullptr));
  g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(copy.get()));
  const auto model = GRef<GMenu>::adopt(g_menu_new());
  g_menu_append(model.get(), "Copy", "test.copy");
  g_menu_append(model.get(), "Paste", "test.paste");
  GtkWidget* opener = gtk_button_new_with_label("Edit");
  gtk_widget_insert_action_group(opener, "test", G_ACTION_GROUP(actions.get()));
  GtkWidget* menu = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_widget_set_parent(menu, opener);
  // A popover goes before the widget it hangs under.
  qor_core::connect(opener, "destroy", [](GtkWidget* going) {
    for (GtkWidget* child = gtk_widget_get_first_child(going); child != nullptr;) {
      GtkWidget* next = gtk_widget_get_next_sibling(child);
      if (GTK_IS_POPOVER(child)) gtk_widget_unparent(child);
      child = next;
    }
  });
  GtkWidget* window = show_in_window(opener);

  gtk_popover_popup(GTK_POPOVER(menu));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* focus = focus_of(window);
    return focus != nullptr && gtk_widget_is_ancestor(focus, menu) &&
           label_text_under(focus) == "Copy";
  })) << focus_description(focus_of(window));

  // What the Down key does in the menu.
  (void)gtk_widget_child_focus(menu, GTK_DIR_DOWN);
  GtkWidget* focus = focus_of(window);
  EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(focus))
      << focus_description(focus) << "\n"
      << no_longer_message("MenuPaneFocus",
                           "moves the focus past a menu's last enabled entry onto its scrolling "
                           "pane");
  gtk_popover_popdown(GTK_POPOVER(menu));
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_popover_menus_gui_test
