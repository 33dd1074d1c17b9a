// The "qor-piece-settings.panel" renderer: the pages go into the preferences window of the
// panel's window when the backend hands one out, else into a view stack.
#include "qor/panic.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_toolkit_gtk/dialogs.hpp"

namespace qor_piece_settings {
namespace {

// The preferences window of the dialog whose root is `parent`; none when `parent` is no dialog.
GtkWidget* preferences_window_of(qor_core::NodeId parent) {
  AdwPreferencesWindow* window = qor_toolkit_gtk::configure_preferences_dialog(parent.bits());
  return window == nullptr ? nullptr : GTK_WIDGET(window);
}

qor_core::GRef<GtkWidget> build_panel(qor_contract::GtkBackend&, qor::AnyRef props,
                                      qor_core::NodeId node) {
  const ShellProps* shell = props.get_if<ShellProps>();
  if (shell == nullptr) qor::panic("qor renderer: props are not ShellProps");
  return build_preferences_dialog(
      *shell, node, preferences_window_of(qor_core::NodeId::from_bits(shell->parent)));
}

void update_panel(qor_contract::GtkBackend&, GtkWidget* widget, qor::AnyRef record) {
  if (const ShellUpdate* update = record.get_if<ShellUpdate>()) {
    update_preferences_dialog(widget, *update);
  }
}

qor_core::Size measure_panel(qor_contract::GtkBackend&, GtkWidget* widget,
                             const qor_core::SizeProposal& proposal) {
  return measure_preferences_panel(widget, proposal);
}

void unmount_panel(qor_contract::GtkBackend&, GtkWidget* widget) {
  unmount_preferences_panel(widget);
}

}  // namespace

qor_contract::RendererRegistration settings_panel_renderer() {
  return {kPanelKind, &build_panel, &update_panel, &measure_panel, &unmount_panel};
}

}  // namespace qor_piece_settings
