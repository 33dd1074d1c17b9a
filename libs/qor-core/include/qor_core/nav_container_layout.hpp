#pragma once
// The layout of a navigation container ("qor.nav") that stacks its pages: each page is placed at
// the origin with the size recorded for it, else with the container's size. It measures as the
// proposal, 480 by 640 where none is proposed.

#include <memory>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

using RecordedPageSizes = std::unordered_map<NodeId, Size, NodeIdHash>;

// `page_sizes` is shared with the pieces that record the sizes the backend reports.
SharedLayout stacked_nav_layout(std::shared_ptr<qor::BorrowCell<RecordedPageSizes>> page_sizes);

}  // namespace qor_core
