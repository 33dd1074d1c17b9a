#pragma once
// The layout of a navigation container ("qor.nav") that stacks its pages: each page is placed at
// the origin with the size recorded for it, else with the container's size. It measures as the
// proposal, 480 by 640 where none is proposed.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

using RecordedPageSizes = std::unordered_map<NodeId, Size, NodeIdHash>;

// `page_sizes` is shared with the pieces that record the sizes the backend reports.
SharedLayout stacked_nav_layout(std::shared_ptr<qor::BorrowCell<RecordedPageSizes>> page_sizes);

// The cells of a split view that its layout reads; the view changes them as it goes.
struct SplitNavCells {
  std::shared_ptr<qor::BorrowCell<RecordedPageSizes>> page_sizes;
  std::shared_ptr<qor::BorrowCell<NavPresentation>> presentation;
  std::shared_ptr<qor::BorrowCell<std::optional<NodeId>>> sidebar_page;
  std::shared_ptr<qor::BorrowCell<std::optional<NodeId>>> content_list_page;
  std::shared_ptr<qor::BorrowCell<bool>> content_list_visible;
  double content_list_width = 300.0;
};

// Side by side the sidebar page is 240 wide, the content-list page its width and every other
// page the rest; stacked every page takes the whole width; in tabs the sidebar and content-list
// pages keep their widths and the section pages take the whole width.
SharedLayout split_nav_layout(SplitNavCells cells);

}  // namespace qor_core
