// Rows out of view left out of the accessibility tree.
#include "lists/row_visibility.hpp"

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kFollowedKey = "qor-row-on-screen";
constexpr const char* kHiddenKey = "qor-row-told-hidden";

// A row GTK places on screen is mapped once it has its place; one it keeps out of view is
// unmapped, with the place it had before. Told only when it changes: every state change reaches
// the accessibility bus.
void tell_on_screen(GtkWidget* row) {
  const bool hidden = !gtk_widget_get_mapped(row);
  const bool told_hidden = g_object_get_data(G_OBJECT(row), kHiddenKey) != nullptr;
  if (hidden == told_hidden) return;
  g_object_set_data(G_OBJECT(row), kHiddenKey, hidden ? GINT_TO_POINTER(1) : nullptr);
  if (hidden) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  } else {
    gtk_accessible_reset_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_HIDDEN);
  }
}

}  // namespace

void show_row_only_on_screen(GtkWidget* row) {
  if (row == nullptr || g_object_get_data(G_OBJECT(row), kFollowedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(row), kFollowedKey, GINT_TO_POINTER(1));
  qor_core::connect(row, "map", [](GtkWidget* self) { tell_on_screen(self); });
  qor_core::connect(row, "unmap", [](GtkWidget* self) { tell_on_screen(self); });
  tell_on_screen(row);
}

}  // namespace qor_toolkit_gtk
