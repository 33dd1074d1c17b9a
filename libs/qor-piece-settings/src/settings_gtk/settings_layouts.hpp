#pragma once
// The layouts of row and slot nodes, for the pieces that make those nodes.

#include <cstdint>
#include <optional>

#include "qor_core/layout.hpp"
#include "qor_piece_settings/settings_slots.hpp"

namespace qor_piece_settings::detail {

// Lays the row's control over the end of the native row, leaving the row its own width; the
// control is offered max(row width − own width − 24, `min_control_width`) when a minimum is
// given, nothing otherwise.
qor_core::SharedLayout row_layout(std::optional<double> min_control_width, std::uint64_t key);

// A fill slot answers the width it was assigned (else the one offered) and its content's height;
// any other slot its content's natural size. The content covers the slot.
qor_core::SharedLayout slot_layout(SharedSlot slot);

}  // namespace qor_piece_settings::detail
