#pragma once
// The check mark that composite rows show for a checked item: the vector of the built-in Check
// symbol, as encoded image bytes, in a 16 by 16 boundary frame (a change inside it does not
// re-measure the row).

#include "qor_core/piece.hpp"

namespace qor_pieces {

inline constexpr double kCheckMarkSide = 16.0;

// A fresh check-mark piece; the frame's node is the outermost, the image its child.
qor_core::AnyPiece check_mark_image();

}  // namespace qor_pieces
