#pragma once
// The window scopes the navigation piece opens around the regions it builds, so that toolbar
// items declared inside a region belong to that region's pane. The scope is popped again when
// the build ends, also when it panics.

#include <cstdint>
#include <optional>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"

namespace qor_pieces {

struct RegionScope {
  qor_core::NodeId region;                 // the scope's node
  std::optional<qor_core::NodeId> window;  // none: the main window
  qor_core::ScopeHandle handle;
  qor_core::ToolbarPane pane = qor_core::ToolbarPane::Window;
};

// Builds `piece` under `parent` inside the region's window scope; answers the piece's node.
qor_core::NodeId build_in_window_scope(const RegionScope& scope, qor_core::NodeId parent,
                                       qor_core::AnyPiece piece);

// The navigation root's region: inside its scope, declares the sidebar toggle of `nav` (when
// wanted and the backend's toolbar is not unsupported; shown only while `toggle_shown` answers
// true, when given) and then each collected list, all for `target`, before building the root's
// piece.
qor_core::NodeId build_nav_root_in_scope(const RegionScope& scope, qor_core::NodeId parent,
                                         qor_core::NodeId nav, ToolbarTarget target,
                                         bool sidebar_toggle_wanted,
                                         std::vector<ToolbarItems> collected,
                                         qor_core::AnyPiece piece,
                                         qor_core::ScopeHandle toggle_shown = nullptr);

}  // namespace qor_pieces
