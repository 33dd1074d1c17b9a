#pragma once
// The split view's selection: restored at build from the navigation-state store, handed to the
// section activation on every change of its key, and written back under the view's persist name.
// Both effects belong to the owner current when they are made. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "nav/section_activation.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// Applies the text stored under `persist_key` to the selection: the empty text (for a section
// type that has an empty value) or one of `keys`. Nothing is read without a persist name or
// while a deep link is pending, and a text the type cannot parse, or that names no listed
// section, leaves the selection as it is.
void restore_selection(const std::optional<std::string>& persist_key,
                       const std::vector<std::string>& keys,
                       qor_reactive::Signal<SectionValue> selection,
                       const SectionKeyParser& parse_key);

// Activates the selection's key now and again whenever the key changes.
void nav_select_effect(const ActivationState& state);

// Saves the selection's key under `persist_key` now and again whenever the key changes; the
// empty key is saved as "".
void nav_persist_effect(std::string persist_key, qor_reactive::Signal<SectionValue> selection);

}  // namespace qor_pieces
