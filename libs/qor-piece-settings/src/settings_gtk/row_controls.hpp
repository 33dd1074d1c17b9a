#pragma once
// Controls the native row and the panel build the same way.

#include "qor_core/piece.hpp"
#include "qor_piece_settings/settings_records.hpp"

namespace qor_piece_settings::detail {

// The Choice row's picker: the options numbered from 0, bound to the selection, inline or a menu,
// enabled by the row's enabled source, carrying the row's id.
qor_core::AnyPiece choice_picker(const SettingsRow& row, const row_kind::Choice& kind);

}  // namespace qor_piece_settings::detail
