#pragma once
// What the pieces that build their content later take from the application: a closure answering
// a boxed piece. Their templates check it first, so that a closure answering a concrete piece
// (a `Label`, a `VStack`) fails with a sentence naming the piece that took it and the fix, rather
// than deep inside the standard library.

#include <type_traits>

#include "qor_core/piece.hpp"

namespace qor_pieces {

// Whether `F`, called with `Args`, answers a `qor_core::AnyPiece` (a piece ended with
// `.into_any()`, or boxed by `qor_core::box_piece`).
template <class F, class... Args>
inline constexpr bool kBuildsAnyPiece = std::is_invocable_r_v<qor_core::AnyPiece, F&, Args...>;

}  // namespace qor_pieces
