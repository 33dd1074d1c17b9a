#pragma once
// The two boxed one-shot functions a decoration records. A wrap takes the piece built so far and
// returns the wrap piece that encloses it; a node modifier acts on a built node. Each is called
// at most once and released right after; released uncalled, it releases what it captured.

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"

namespace qor_pieces {

using WrapFn = qor::UniqueFunction<qor_core::AnyPiece(qor_core::AnyPiece)>;
using NodeModifier = qor::UniqueFunction<void(qor_core::NodeId)>;

}  // namespace qor_pieces
