#pragma once
// The few keys that key events name, and the modifier byte that goes with them.

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qor_toolkit_gtk {

// Arrows (keypad forms too) whatever the modifiers; digits only without Control, Alt, Super or
// Meta; nothing else.
std::optional<std::string> key_name_of_keyval(guint keyval, GdkModifierType state);

// Bit 0 Shift, bit 1 Control, bit 2 Alt.
std::uint8_t key_modifier_byte(GdkModifierType state);

}  // namespace qor_toolkit_gtk
