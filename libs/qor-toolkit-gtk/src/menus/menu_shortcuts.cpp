// The application's shortcuts reaching past an open popover menu, and a search field's own undo.
#include "menus/menu_shortcuts.hpp"

#include <string>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// The application's actions the key is a shortcut of, by detailed name; none without a modifier,
// since plain keys move through the menu and type ahead in it.
GStrv shortcut_actions(GtkApplication* application, guint keyval, GdkModifierType state) {
  const auto mods =
      static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  if ((mods & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) == 0) return nullptr;
  gchar* accel = gtk_accelerator_name(gdk_keyval_to_lower(keyval), mods);
  GStrv actions = gtk_application_get_actions_for_accel(application, accel);
  g_free(accel);
  return actions;
}

bool run_shortcut(GtkWidget* popover, guint keyval, GdkModifierType state) {
  GtkRoot* root = gtk_widget_get_root(popover);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return false;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(root));
  if (application == nullptr) return false;
  GStrv actions = shortcut_actions(application, keyval, state);
  if (actions == nullptr || actions[0] == nullptr) {
    g_strfreev(actions);
    return false;
  }
  // Closed first: the focus goes back to where the user was, and the action runs from there.
  const auto window = qor_core::GRef<GtkWidget>::retain(GTK_WIDGET(root));
  gtk_popover_popdown(GTK_POPOVER(popover));
  for (GStrv detailed = actions; *detailed != nullptr; ++detailed) {
    gchar* name = nullptr;
    GVariant* target = nullptr;
    if (g_action_parse_detailed_name(*detailed, &name, &target, nullptr)) {
      gtk_widget_activate_action_variant(window.get(), name, target);
    }
    g_free(name);
    if (target != nullptr) g_variant_unref(target);
  }
  g_strfreev(actions);
  return true;
}

// The search field the focus is in, if any.
GtkWidget* focused_search_field() {
  GApplication* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application));
  if (window == nullptr) return nullptr;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (focus == nullptr) return nullptr;
  return GTK_IS_SEARCH_ENTRY(focus) ? focus : gtk_widget_get_ancestor(focus, GTK_TYPE_SEARCH_ENTRY);
}

}  // namespace

void pass_application_shortcuts(GtkWidget* popover) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // After the menu's own keys: arrows, Return, Escape and typing ahead stay the menu's.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [](GtkEventControllerKey* self, guint keyval, guint, GdkModifierType state) -> gboolean {
        GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
        return run_shortcut(widget, keyval, state) ? TRUE : FALSE;
      });
  gtk_widget_add_controller(popover, keys);
}

bool undo_served_by_search_field(qor_core::MenuRole role) {
  if (role != qor_core::MenuRole::Undo && role != qor_core::MenuRole::Redo) return false;
  GtkWidget* search = focused_search_field();
  if (search == nullptr) return false;
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(search));
  gtk_widget_activate_action(focus, role == qor_core::MenuRole::Undo ? "text.undo" : "text.redo",
                             nullptr);
  return true;
}

}  // namespace qor_toolkit_gtk
