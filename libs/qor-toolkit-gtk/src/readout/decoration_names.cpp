// What GTK and libadwaita show inside controls and around content, which a screen reader would
// read by class names ("GtkImage", "GtkPanedHandle", "GtkScrollbar", "AdwGizmo", a popover's
// "GtkPopoverContent", a menu's "GtkStackPage"): each such
// widget is named or left out of the accessibility tree as it is first shown, in every window of
// the program.
#include "readout/decoration_names.hpp"

#include <adwaita.h>

#include <string_view>
#include <utility>

#include "qor/panic.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kSeen = "qor-decoration-seen";

void hide(GtkWidget* widget) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// Whether a control (a button, a row, a field) around `widget` carries the name it is read by.
bool inside_control(GtkWidget* widget) {
  for (GtkWidget* up = gtk_widget_get_parent(widget); up != nullptr;
       up = gtk_widget_get_parent(up)) {
    if (gtk_widget_get_focusable(up)) return true;
  }
  return false;
}

void name_or_hide(GtkWidget* widget) {
  const std::string_view type = G_OBJECT_TYPE_NAME(widget);
  if (GTK_IS_IMAGE(widget)) {
    // An icon on a control only repeats what the control's name says; an image standing on its
    // own keeps whatever name the program gave it.
    if (inside_control(widget)) hide(widget);
  } else if (type == "GtkPanedHandle") {
    hide(widget);  // the split pane itself takes the focus and carries the name
  } else if (GTK_IS_SCROLLBAR(widget)) {
    label_with_text_key(widget, "qor_scroll_bar");
  } else if (GTK_IS_RANGE(widget) && GTK_IS_SCROLLBAR(gtk_widget_get_parent(widget))) {
    hide(widget);  // the scroll bar's own trough, read as the scroll bar
  } else if (type == "GtkPopoverContent") {
    // A popover's own box around what it shows: left out, it would take the menu's items with it.
    label_with_text_key(widget, "qor_menu");
  } else if (GTK_IS_STACK(widget) && gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU)) {
    // A menu's pages (the menu and its submenus) are read as the menu.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      label_with_text_key(GTK_ACCESSIBLE(gtk_stack_get_page(GTK_STACK(widget), child)), "qor_menu");
    }
  } else if (type == "AdwGizmo" &&
             gtk_widget_get_ancestor(widget, ADW_TYPE_HEADER_BAR) != nullptr) {
    label_with_text_key(widget, "qor_toolbar");  // a header bar's group of buttons
  }
}

gboolean on_widget_map(GSignalInvocationHint*, guint count, const GValue* values,
                       gpointer) noexcept {
  qor::ffi_guard([&] {
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return;
    auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WIDGET(object) || g_object_get_data(object, kSeen) != nullptr) return;
    g_object_set_data(object, kSeen, GINT_TO_POINTER(1));
    name_or_hide(GTK_WIDGET(object));
  });
  return TRUE;  // stays for every later widget
}

thread_local constinit bool t_installed = false;

}  // namespace

void name_decorations_under(GtkWidget* top) {
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    g_object_set_data(G_OBJECT(child), kSeen, GINT_TO_POINTER(1));
    name_or_hide(child);
    name_decorations_under(child);
  }
}

void name_decorations_as_shown() {
  if (std::exchange(t_installed, true)) return;
  const guint map_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(map_signal, 0, on_widget_map, nullptr, nullptr);
}

}  // namespace qor_toolkit_gtk
