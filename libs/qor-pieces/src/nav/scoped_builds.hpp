#pragma once
// Builds inside a navigation host's scope and a window scope, both popped again when the build
// ends, also when it panics: how a navigation host's content finds its container and declares its
// toolbar items on the right page.

#include <optional>

#include "nav/nav_thread_state.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/toolbar/window_scopes.hpp"

namespace qor_pieces {

enum class Fill : bool { AsBuilt = false, BothWays = true };

// Pushes `nav` (none: no navigation scope is pushed) and then the window scope, builds `piece`
// under `parent` (filled both ways when asked), pops both.
qor_core::NodeId build_in_scopes(const std::optional<NavScope>& nav, const RegionScope& window,
                                 qor_core::NodeId parent, qor_core::AnyPiece piece, Fill fill);

}  // namespace qor_pieces
