#pragma once
// The empty space of one icon: what a conditional icon shows when it has nothing to draw, so the
// row keeps its shape.

#include "qor_core/piece.hpp"

namespace qor_pieces {

// An empty piece framed to 20 by 20.
qor_core::AnyPiece empty_icon_space();

}  // namespace qor_pieces
