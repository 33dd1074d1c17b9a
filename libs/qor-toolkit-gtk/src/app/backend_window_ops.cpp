// The backend's window-level operations: titles, quitting, appearance and drag regions.
#include <adwaita.h>

#include "../backend/backend_state.hpp"
#include "qor_toolkit_gtk/compat/toolbar_view.hpp"
#include "qor_toolkit_gtk/drag_region.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/qor_cell.hpp"

namespace qor_toolkit_gtk {
namespace {

// The window whose content container `widget` is: the container sits in the window's fill cell
// inside its toolbar view, and the window is one the backend created.
GtkWindow* window_of_content(GtkWidget* widget) {
  GtkWidget* cell = gtk_widget_get_parent(widget);
  if (cell == nullptr || !is_qor_cell(cell)) return nullptr;
  GtkWidget* view = gtk_widget_get_parent(cell);
  if (view == nullptr || !is_toolbar_view(view)) return nullptr;
  GtkRoot* root = gtk_widget_get_root(widget);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return nullptr;
  if (!qor_contract::registry_contains(header_registry_state().windows, GTK_WIDGET(root))) {
    return nullptr;
  }
  return GTK_WINDOW(root);
}

}  // namespace

void GtkBackend::set_window_title(GObject* widget, std::string_view title) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  GtkWindow* window = window_of_content(GTK_WIDGET(widget));
  if (window == nullptr) {
    const qor_core::GRef main = main_content_.lock();
    if (main.get() != widget) return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(widget));
    if (root == nullptr || !GTK_IS_WINDOW(root)) return;
    window = GTK_WINDOW(root);
  }
  const std::string text(title);
  gtk_window_set_title(window, text.c_str());
}

void GtkBackend::quit_application() {
  if (GApplication* application = g_application_get_default()) g_application_quit(application);
}

bool GtkBackend::is_dark() { return adw_style_manager_get_dark(adw_style_manager_get_default()); }

bool GtkBackend::prefers_reduced_motion() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return animations == FALSE;
}

void GtkBackend::set_color_scheme(qor_core::Theme theme) {
  AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;
  if (theme == qor_core::Theme::Light) scheme = ADW_COLOR_SCHEME_FORCE_LIGHT;
  if (theme == qor_core::Theme::Dark) scheme = ADW_COLOR_SCHEME_FORCE_DARK;
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

void GtkBackend::set_window_drag_region(GObject* widget, bool region) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  install_title_drag_gestures(GTK_WIDGET(widget), region);
}

}  // namespace qor_toolkit_gtk
