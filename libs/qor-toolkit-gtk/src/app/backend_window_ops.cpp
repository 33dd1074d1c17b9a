// The backend's window-level operations: opening, presenting and closing windows, their state,
// size and title, quitting, appearance and drag regions.
#include <adwaita.h>

#include <variant>

#include "../backend/backend_state.hpp"
#include "../backend/dialog_records.hpp"
#include "compat/toolbar_view.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_row_drag.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/window_records.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "shell/drag_region.hpp"
#include "shell/shell_records.hpp"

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
  if (!shell_records().windows.contains(GTK_WIDGET(root))) {
    return nullptr;
  }
  return GTK_WINDOW(root);
}

// The window a node widget designates: the window whose content it is, or the main window for
// the main content.
GtkWindow* designated_window(GObject* widget, const qor_core::GWeak<GObject>& main_content) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return nullptr;
  if (GtkWindow* window = window_of_content(GTK_WIDGET(widget))) return window;
  const qor_core::GRef<GObject> main = main_content.lock();
  if (main.get() != widget) return nullptr;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(widget));
  return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace

qor_core::WindowShell GtkBackend::build_window_shell(std::uint64_t root,
                                                     const qor_core::AppDescription& description,
                                                     bool transient) {
  const qor_core::GRef<GObject> main = main_content_.lock();
  GtkWidget* content = qor_toolkit_gtk::build_window_shell(root, description, transient ? 1 : 0,
                                                           main ? GTK_WIDGET(main.get()) : nullptr);
  if (content == nullptr) return {};  // no application to open it in
  return {qor_core::WindowOpenForm::Opened, qor_core::GRef<GObject>::retain(G_OBJECT(content))};
}

// GTK 4 cannot read where a window lies on the screen (on X11 as on Wayland): the origin is
// answered as 0, 0, so what is remembered of a window is its size and maximised state.
std::optional<qor_core::Rect> GtkBackend::window_screen_frame(GObject* widget) {
  GtkWindow* window = designated_window(widget, main_content_);
  if (window == nullptr) return std::nullopt;
  const double width = gtk_widget_get_width(GTK_WIDGET(window));
  const double height = gtk_widget_get_height(GTK_WIDGET(window));
  if (width <= 0 || height <= 0) return std::nullopt;
  return qor_core::Rect{0, 0, width, height};
}

void GtkBackend::close_dialog(GObject* widget) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  GtkWidget* view = GTK_WIDGET(widget);
  if (!close_registered_dialog(view)) {
    // The close comes back as the window's close request.
    if (GtkWindow* window = designated_window(widget, main_content_)) gtk_window_close(window);
  }
  drop_dialog_records(view);
}

void GtkBackend::present_dialog(GObject* widget) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  if (present_registered_dialog(GTK_WIDGET(widget))) return;
  if (GtkWindow* window = designated_window(widget, main_content_)) gtk_window_present(window);
}

void GtkBackend::apply_window_command(GObject* widget, const qor_core::WindowCommand& command) {
  GtkWindow* window = designated_window(widget, main_content_);
  if (window == nullptr) return;
  if (const auto* state = std::get_if<qor_core::window_command::SetState>(&command)) {
    request_window_state(window, static_cast<std::uint8_t>(state->state));
  } else if (const auto* frame = std::get_if<qor_core::window_command::SetFrame>(&command)) {
    // GTK cannot place a window on X11 or Wayland: the origin stays the window manager's.
    if (frame->size) set_window_content_size(window, frame->size->first, frame->size->second);
  }
}

void GtkBackend::set_content_size(GObject* widget, double width, double height) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  if (resize_registered_dialog(GTK_WIDGET(widget), width, height)) return;
  if (GtkWindow* window = designated_window(widget, main_content_)) {
    set_window_content_size(window, width, height);
  }
}

void GtkBackend::set_window_title(GObject* widget, std::string_view title) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  if (retitle_registered_dialog(GTK_WIDGET(widget), title)) return;
  GtkWindow* window = designated_window(widget, main_content_);
  if (window == nullptr) return;
  const std::string text(title);
  gtk_window_set_title(window, text.c_str());
}

void GtkBackend::quit_application() {
  (void)cancel_row_drag();  // a row drag held meanwhile drops nothing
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
