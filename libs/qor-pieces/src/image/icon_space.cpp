/*
 * Makes a blank piece, 20 by 20, with no icon in it.
 */
#include "qor_pieces/image/icon_space.hpp"

#include "qor_pieces/leaves/progress.hpp"

namespace qor_pieces {

qor_core::AnyPiece empty_icon_space() { return Spacer{}.frame(FrameSpec{20.0, 20.0}).into_any(); }

}  // namespace qor_pieces
