// The thread's panels by node, and the current panel subpages are pushed onto.
#include <utility>

#include "qor_reactive/owner.hpp"
#include "settings_gtk/panel_state.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings::detail {

// Peeks at the thread's state instead of creating it, so a lookup without state answers nullopt.
// The returned copy keeps the shell alive after the borrow ends.
std::optional<SharedShell> panel_state_for_node(qor_core::NodeId node) {
  SettingsGtkState* state = peek_settings_gtk_state();
  if (state == nullptr) return std::nullopt;
  auto nodes = state->panel_nodes.borrow();
  const auto found = nodes->find(node.bits());
  if (found == nodes->end()) return std::nullopt;
  return found->second;
}

void set_current_panel(qor_core::NodeId node, FillSlots slots, SharedShell shell) {
  // Declared before the borrow because locals are destroyed in reverse order: the old panel is
  // released once the borrow is gone, so its destructors may use this state.
  std::optional<CurrentPanel> replaced;  // released after the borrow
  CurrentPanel next{node, std::move(slots), std::move(shell), qor_reactive::current_owner()};
  auto current = settings_gtk_state().current_panel.borrow_mut();
  replaced = std::exchange(*current, std::move(next));
}

std::optional<CurrentPanel> current_panel() {
  SettingsGtkState* state = peek_settings_gtk_state();
  if (state == nullptr) return std::nullopt;
  return *state->current_panel.borrow();
}

void clear_current_panel(const ShellState* shell) {
  SettingsGtkState* state = peek_settings_gtk_state();
  if (state == nullptr) return;
  std::optional<CurrentPanel> cleared;  // released after the borrow
  auto current = state->current_panel.borrow_mut();
  // Compares by identity, so a panel that goes away after another became current leaves the newer
  // one in place.
  if (*current && (*current)->shell.get() == shell) cleared = std::exchange(*current, std::nullopt);
}

}  // namespace qor_piece_settings::detail
