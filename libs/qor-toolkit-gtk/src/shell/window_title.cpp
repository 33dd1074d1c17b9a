#include "shell/window_title.hpp"

#include <adwaita.h>

#include <string>

#include "qor_core/gobject.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk {
namespace {

// Set on the title label: the page title shown in place of the window's, when there is one.
constexpr const char* kPageTitleKey = "qor-page-title";

void show_title_of(GtkLabel* label, GtkWindow* window) {
  const auto* page =
      static_cast<const std::string*>(g_object_get_data(G_OBJECT(label), kPageTitleKey));
  const char* own = gtk_window_get_title(window);
  const char* shown = page != nullptr ? page->c_str() : (own != nullptr ? own : "");
  // The same text again would lay the header bar out again for nothing.
  if (g_strcmp0(gtk_label_get_text(label), shown) != 0) gtk_label_set_text(label, shown);
}

void free_title(gpointer data) noexcept { delete static_cast<std::string*>(data); }

}  // namespace

// The header bar's own title keeps a few letters' width and a wide padding, more than a window as
// narrow as 320 has beside its controls.
GtkWidget* new_window_title(GtkWindow* window) {
  constexpr int kTitleMargin = 6;
  GtkWidget* label = gtk_label_new(nullptr);
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(label), bold);
  pango_attr_list_unref(bold);
  gtk_widget_set_margin_start(label, kTitleMargin);
  gtk_widget_set_margin_end(label, kTitleMargin);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  show_title_of(GTK_LABEL(label), window);
  qor_core::connect(
      window, "notify::title",
      [weak = qor_core::GWeak<GObject>(G_OBJECT(label))](GtkWindow* self, GParamSpec*) {
        if (const qor_core::GRef<GObject> held = weak.lock()) {
          show_title_of(GTK_LABEL(held.get()), self);
        }
      });
  return label;
}

void show_page_title(GtkWidget* widget, const std::optional<std::string>& title) {
  GtkWidget* header_bar = header_bar_of(widget);
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  if (header_bar == nullptr || root == nullptr || !GTK_IS_WINDOW(root)) return;
  GtkWidget* label = adw_header_bar_get_title_widget(ADW_HEADER_BAR(header_bar));
  if (label == nullptr || !GTK_IS_LABEL(label)) return;
  g_object_set_data_full(G_OBJECT(label), kPageTitleKey, title ? new std::string(*title) : nullptr,
                         &free_title);
  show_title_of(GTK_LABEL(label), GTK_WINDOW(root));
}

}  // namespace qor_toolkit_gtk
