// A list is one stop of the Tab chain: GTK's list view moves the focus row by row with Tab, so
// a long list would hold the user for as many presses as it has rows. Tab and Shift+Tab from a
// row go on to what follows or precedes the list; the arrows still move between rows.
#include "corrections/list_tab_stop.hpp"

#include "corrections/gtk_corrections.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Moves the focus from inside `view` to the next control outside it in `direction`. The view
// refuses the focus meanwhile, so the window's chain steps over its rows.
bool leave_list(GtkWidget* view, GtkDirectionType direction) {
  GtkRoot* root = gtk_widget_get_root(view);
  if (root == nullptr) return false;
  gtk_widget_set_can_focus(view, FALSE);
  const gboolean moved = gtk_widget_child_focus(GTK_WIDGET(root), direction);
  gtk_widget_set_can_focus(view, TRUE);
  return moved != FALSE;
}

}  // namespace

void make_single_tab_stop(GtkWidget* view) {
  if (!correction_needed(GtkCorrection::ListTabStop)) return;
  GtkEventController* keys = gtk_event_controller_key_new();
  // Before the rows, which would take Tab to their next sibling.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [](GtkEventControllerKey* controller, guint keyval, guint,
         GdkModifierType modifiers) -> gboolean {
        const bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab ||
                         keyval == GDK_KEY_ISO_Left_Tab;
        const GdkModifierType held =
            static_cast<GdkModifierType>(modifiers & gtk_accelerator_get_default_mod_mask());
        if (!tab || (held & ~GDK_SHIFT_MASK) != 0) return FALSE;
        GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        const bool backward = (held & GDK_SHIFT_MASK) != 0 || keyval == GDK_KEY_ISO_Left_Tab;
        return leave_list(view, backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD) ? TRUE
                                                                                        : FALSE;
      });
  gtk_widget_add_controller(view, keys);
}

}  // namespace qor_toolkit_gtk
