/*
 * Searches a widget's subtree in preorder: each child is tested before its own children, and these
 * before the child's next sibling.
 */
#include "widgets/widget_descendants.hpp"

namespace qor_toolkit_gtk {

GtkWidget* first_descendant_of_type(GtkWidget* top, GType type) {
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) return child;
    if (GtkWidget* found = first_descendant_of_type(child, type)) return found;
  }
  return nullptr;
}

}  // namespace qor_toolkit_gtk
