#pragma once
// Builds inside a navigation host's scope and a window scope, both popped again when the build
// ends, also when it panics: how a navigation host's content finds its container and declares its
// toolbar items on the right page.

#include <optional>

#include "nav/nav_thread_state.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/toolbar/window_scopes.hpp"

namespace qor_pieces {

enum class Fill : bool { AsBuilt = false, BothWays = true };

using PieceMaker = qor::UniqueFunction<qor_core::AnyPiece()>;

// Pushes `nav` (none: no navigation scope is pushed) and then the window scope, makes the piece
// and builds it under `parent` (filled both ways when asked), pops both.
qor_core::NodeId build_in_scopes(const std::optional<NavScope>& nav, const RegionScope& window,
                                 qor_core::NodeId parent, PieceMaker make, Fill fill);

}  // namespace qor_pieces
