#pragma once

// Keys for dialog tests: a key is "pressed" by running what the widget's key bindings bind to
// it, the way GTK runs them for a key event.

#include <gtk/gtk.h>

#include "qor_core/gobject.hpp"
#include "qor_testing/widget_controllers.hpp"

namespace qor_toolkit_gtk {

// Activates the widget's binding of `keyval` without modifiers; false when none binds it.
inline bool press_bound_key(GtkWidget* widget, guint keyval) {
  const auto wanted = qor_core::GRef<GtkShortcutTrigger>::adopt(
      gtk_keyval_trigger_new(keyval, static_cast<GdkModifierType>(0)));
  for (const auto& controller : qor_testing::widget_controllers(widget)) {
    if (!GTK_IS_SHORTCUT_CONTROLLER(controller.get())) continue;
    GListModel* shortcuts = G_LIST_MODEL(controller.get());
    for (guint i = 0; i < g_list_model_get_n_items(shortcuts); ++i) {
      auto shortcut =
          qor_core::GRef<GtkShortcut>::adopt(GTK_SHORTCUT(g_list_model_get_item(shortcuts, i)));
      GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut.get());
      if (trigger == nullptr || !gtk_shortcut_trigger_equal(trigger, wanted.get())) continue;
      return gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut.get()),
                                          GTK_SHORTCUT_ACTION_EXCLUSIVE, widget,
                                          gtk_shortcut_get_arguments(shortcut.get())) != FALSE;
    }
  }
  return false;
}

}  // namespace qor_toolkit_gtk
