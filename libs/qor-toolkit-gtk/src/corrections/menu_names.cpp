// The menu GTK makes on its own for a text field carries a name a screen reader reads, not its
// class name: it is named as the focus first enters it, before it is read. The framework names
// the menus it makes itself.
#include "corrections/menu_names.hpp"

#include "corrections/gtk_corrections.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kNamed = "qor-menu-named";

}  // namespace

void name_menus_as_they_open(GtkWindow* window) {
  if (!correction_needed(GtkCorrection::AccessibleClassNames)) return;
  qor_core::connect(window, "notify::focus-widget", [](GtkWindow* self, GParamSpec*) {
    GtkWidget* focus = gtk_window_get_focus(self);
    GtkWidget* menu = focus != nullptr ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU)
                                       : nullptr;
    if (menu == nullptr || !GTK_IS_TEXT(gtk_widget_get_parent(menu)) ||
        g_object_get_data(G_OBJECT(menu), kNamed) != nullptr) {
      return;
    }
    g_object_set_data(G_OBJECT(menu), kNamed, GINT_TO_POINTER(1));
    label_with_text_key(menu, "qor_menu");
  });
}

}  // namespace qor_toolkit_gtk
