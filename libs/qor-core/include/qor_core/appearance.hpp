#pragma once
// The appearance values the settings page, localization and automation set: dark mode, the
// reduce-motion signal, input modifiers and the search node of each window. The layout direction
// and the reduce-motion setting themselves are layout_settings.hpp's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor_core/layout_settings.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/theme.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

// Caches the backend's reduce-motion answer (none while the tree cannot answer: nothing
// changes) and, when the signal exists, sets it to the forced-or-system value.
void refresh_reduce_motion();
// The reduce-motion setting as a signal, for pieces that follow it; created on first use with
// reduce_motion().
qor_reactive::Signal<bool> reduce_motion_signal();

// Tracked read of the dark-mode signal; refresh sets it from the tree's answer, and keeps it
// while the tree cannot answer (in use or not installed).
bool is_dark_mode();
void refresh_dark_mode();
void set_color_scheme(Theme theme);

// Automation's input modifiers; 2 means not set.
void set_input_modifiers(std::uint8_t a, std::uint8_t b, std::uint8_t c);

// The search node of each window: the newest entry of the active window takes the focus.
void register_search_node(NodeId node);
void unregister_search_node(NodeId node);
std::optional<NodeId> window_entry_for_current();
// The search field's focus request.
struct SearchFocusRequest {
  friend bool operator==(const SearchFocusRequest&, const SearchFocusRequest&) = default;
};
// What a search node is told, as its props update: the window's find command focuses it; a
// navigation view's own field also hears of a text, chosen scope or suggestions changed outside.
struct SearchPatch {
  using Focus = SearchFocusRequest;
  struct SetText {
    std::string text;
    friend bool operator==(const SetText&, const SetText&) = default;
  };
  struct SetChoice {
    std::uint64_t choice = 0;
    friend bool operator==(const SetChoice&, const SetChoice&) = default;
  };
  struct SetSuggestions {
    std::vector<std::string> suggestions;
    friend bool operator==(const SetSuggestions&, const SetSuggestions&) = default;
  };
  std::variant<Focus, SetText, SetChoice, SetSuggestions> change;
  friend bool operator==(const SearchPatch&, const SearchPatch&) = default;
};
// Focuses the search of the active window: its toolbar search when it has one, else its newest
// registered search node.
void apply_current_window_entry();
// Automation typing into a node: the text as typed input, then a text-changed event.
void script_type_text(NodeId node, const std::string& text);

}  // namespace qor_core
