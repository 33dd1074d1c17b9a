// The backend's menu and header-item operations: the menu bar, context menus and the items of a
// window's header bar.
#include <utility>

#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/menu_model.hpp"
#include "qor_toolkit_gtk/toolbar_widgets.hpp"

namespace qor_toolkit_gtk {

void GtkBackend::install_menu_bar(const std::vector<qor_core::MenuItem>& items) {
  const qor_core::GRef content = main_content_.lock();
  if (!content) return;
  // The bar's place in the window's top-bar area is handed in once the window shell offers one,
  // and the items pass through the core's bar arrangement once it has one; until then the
  // actions and accelerators are installed as given, without a visible bar.
  install_menu_bar_in(GTK_WIDGET(content.get()), nullptr, items);
}

void GtkBackend::attach_context_menu(GObject* widget, std::uint64_t,
                                     const std::vector<qor_core::MenuItem>& items) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  qor_toolkit_gtk::attach_context_menu(GTK_WIDGET(widget), items);
}

void GtkBackend::attach_context_menu_fn(GObject* widget, std::uint64_t,
                                        qor::SharedFn<std::vector<qor_core::MenuItem>()> builder) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  qor_toolkit_gtk::attach_context_menu_fn(GTK_WIDGET(widget), std::move(builder));
}

bool GtkBackend::set_header_items(GObject* widget, const std::vector<qor_core::ToolbarOp>& items) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return false;
  return set_window_header_items(GTK_WIDGET(widget), items);
}

void GtkBackend::update_toolbar_items(GObject* widget, const qor_core::ItemSpecList& items) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  (void)sync_window_header_items(GTK_WIDGET(widget), items);
}

}  // namespace qor_toolkit_gtk
