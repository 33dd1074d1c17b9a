// The backend's menu and header-item operations: the menu bar, context menus and the items of a
// window's header bar.
#include <cstdint>
#include <utility>

#include "compat/toolbar_view.hpp"
#include "menus/menu_model.hpp"
#include "qor_core/menus.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk {
namespace {

// The menu-bar arrangement of this platform: the standard menus lead, Help trails.
constexpr std::uint8_t kPopoverBarLayout = 1;

}  // namespace

void GtkBackend::install_menu_bar(const std::vector<qor_core::MenuItem>& items) {
  const qor_core::GRef<GObject> content = main_content_.lock();
  if (!content) return;
  // The bar goes below the header bar of the nearest toolbar view; without one the actions and
  // accelerators are installed and no bar is shown.
  GtkWidget* bar_box = nullptr;
  for (GtkWidget* up = GTK_WIDGET(content.get()); up != nullptr; up = gtk_widget_get_parent(up)) {
    if (is_toolbar_view(up)) {
      bar_box = toolbar_view_top_bars(up);
      break;
    }
  }
  install_menu_bar_in(GTK_WIDGET(content.get()), bar_box,
                      qor_core::menu_for_popover_bar(kPopoverBarLayout, items));
}

void GtkBackend::attach_context_menu(GObject* widget, std::uint64_t,
                                     const std::vector<qor_core::MenuItem>& items) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  qor_toolkit_gtk::attach_context_menu(GTK_WIDGET(widget), items);
}

void GtkBackend::attach_context_menu_fn(GObject* widget, std::uint64_t,
                                        qor_core::ContextMenuBuilder builder) {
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

bool GtkBackend::patch_toolbar_item(GObject* widget, const qor_core::ItemPatch& patch) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return false;
  return patch_window_toolbar(GTK_WIDGET(widget), patch);
}

}  // namespace qor_toolkit_gtk
