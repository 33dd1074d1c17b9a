// Dark mode, reduce motion, automation's input modifiers and the per-window search nodes.
#include <algorithm>

#include "qor_core/appearance.hpp"
#include "qor_core/dark_mode.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/window_registry.hpp"

namespace qor_core {

bool is_dark_mode() { return dark_mode_signal().get(); }

void refresh_dark_mode() {
  const bool dark = with_tree([](Tree& tree) { return tree.is_dark(); });
  dark_mode_signal().set_if_changed(dark);
}

void set_color_scheme(Theme theme) {
  const bool dark = with_tree([&](Tree& tree) {
    tree.set_color_scheme(theme);
    return tree.is_dark();
  });
  dark_mode_signal().set_if_changed(dark);
}

void refresh_reduce_motion() {
  const bool reduced = with_tree([](Tree& tree) { return tree.reduce_motion(); });
  tree_state().appearance.borrow_mut()->reduce_motion = reduced;
}

void set_input_modifiers(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  auto appearance = tree_state().appearance.borrow_mut();
  appearance->modifier_a = a;
  appearance->modifier_b = b;
  appearance->modifier_c = c;
}

void register_search_node(NodeId node) {
  const NodeId window = current_toolbar_window();
  auto appearance = tree_state().appearance.borrow_mut();
  std::erase_if(appearance->search_nodes, [&](const auto& entry) { return entry.second == node; });
  appearance->search_nodes.emplace_back(window, node);
}

void unregister_search_node(NodeId node) {
  auto appearance = tree_state().appearance.borrow_mut();
  std::erase_if(appearance->search_nodes, [&](const auto& entry) { return entry.second == node; });
}

std::optional<NodeId> window_entry_for_current() {
  const NodeId window = active_window_or_root();
  auto appearance = tree_state().appearance.borrow();
  const auto& entries = appearance->search_nodes;
  auto newest = std::find_if(entries.rbegin(), entries.rend(),
                             [&](const auto& entry) { return entry.first == window; });
  if (newest == entries.rend()) return std::nullopt;
  return newest->second;
}

}  // namespace qor_core
