#pragma once
// A navigation view's search field for its sidebar. Decided at build, it is either the toolbar
// item "qor::search" on the sidebar page (as a page's chrome declares it) or a field the backend
// shows inside the "qor.nav" node, described in the node's props and told about later changes
// through `SearchPatch` updates, its edits coming back as events on the node.

#include <cstdint>

#include "qor_core/nav_records.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"

namespace qor_pieces {

using qor_core::NavSearchMode;

struct NavSearchOptions : SearchFields {
  NavSearchMode search_mode = NavSearchMode::Automatic;
};

// Automatic: the backend's field when it has no toolbar or no toolbar search, else the toolbar's.
// Toolbar: the toolbar's when it has a toolbar search, else the backend's. Backend stays.
NavSearchMode resolve_search_mode(NavSearchMode requested);

// The field as the backend first shows it: every source read once, untracked.
qor_core::NavSearchProps convert_search_options(const NavSearchOptions& options);

// Builds the field once the sidebar page `target` exists: the toolbar item on it, or `nav`
// registered as the window's search host, with the effects that carry later changes of the text,
// the chosen scope and the suggestions. Everything goes with the current owner.
void build_nav_search(const NavSearchOptions& options, qor_core::NodeId nav,
                      qor_core::BarKey target, const qor_core::NavSearchProps& props);

// The handler of the backend's search events on `nav` (kinds 36, 37 and 39), bound to the
// current owner; registered in either mode.
void add_nav_search_events(const NavSearchOptions& options, qor_core::NodeId nav);

}  // namespace qor_pieces
