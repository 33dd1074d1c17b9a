// The toolbar view: a vertical box layout whose first child holds the top bars and whose second
// child, when present, is the content.
#include "compat/toolbar_view.hpp"

#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kTypeName = "QorToolbarView";

struct QorToolbarView {
  GtkWidget parent;
};
struct QorToolbarViewClass {
  GtkWidgetClass parent_class;
};

gpointer g_parent_class = nullptr;

void view_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
      gtk_widget_unparent(child);
    }
  });
  G_OBJECT_CLASS(g_parent_class)->dispose(object);
}

void view_class_init(gpointer klass, gpointer) noexcept {
  g_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->dispose = &view_dispose;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BOX_LAYOUT);
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "toolbarview");
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
}

void view_init(GTypeInstance* instance, gpointer) noexcept {
  GtkWidget* view = GTK_WIDGET(instance);
  GtkLayoutManager* layout = gtk_widget_get_layout_manager(view);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(layout), GTK_ORIENTATION_VERTICAL);
  GtkWidget* bars = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(bars, "top-bars");
  gtk_widget_set_parent(bars, view);
}

GType register_view_type() {
  if (g_type_from_name(kTypeName) != 0) qor::panic("a type named QorToolbarView already exists");
  const GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET, g_intern_static_string(kTypeName), sizeof(QorToolbarViewClass),
      &view_class_init, sizeof(QorToolbarView), &view_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorToolbarView type");
  return type;
}

GtkWidget* checked(GtkWidget* view) {
  if (!is_toolbar_view(view)) qor::panic("not a QorToolbarView");
  return view;
}

}  // namespace

GType qor_toolbar_view_get_type() {
  static const GType type = register_view_type();
  return type;
}

bool is_toolbar_view(GtkWidget* widget) noexcept {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_toolbar_view_get_type());
}

GtkWidget* toolbar_view_new() {
  return GTK_WIDGET(g_object_new(qor_toolbar_view_get_type(), nullptr));
}

GtkWidget* toolbar_view_top_bars(GtkWidget* view) {
  return gtk_widget_get_first_child(checked(view));
}

void toolbar_view_add_top_bar(GtkWidget* view, GtkWidget* bar) {
  gtk_box_append(GTK_BOX(toolbar_view_top_bars(view)), bar);
}

GtkWidget* toolbar_view_get_content(GtkWidget* view) {
  return gtk_widget_get_next_sibling(toolbar_view_top_bars(view));
}

void toolbar_view_set_content(GtkWidget* view, GtkWidget* content) {
  if (GtkWidget* old = toolbar_view_get_content(view)) gtk_widget_unparent(old);
  if (content == nullptr) return;
  gtk_widget_set_vexpand(content, TRUE);
  gtk_widget_set_parent(content, view);
}

void toolbar_view_remove(GtkWidget* view, GtkWidget* widget) {
  GtkWidget* bars = toolbar_view_top_bars(view);
  if (widget == nullptr) return;
  if (gtk_widget_get_parent(widget) == bars) {
    gtk_box_remove(GTK_BOX(bars), widget);
  } else if (widget == toolbar_view_get_content(view)) {
    gtk_widget_unparent(widget);
  }
}

}  // namespace qor_toolkit_gtk
