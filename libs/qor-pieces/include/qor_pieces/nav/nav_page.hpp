#pragma once
// The element-tree node of one navigation page ("qor.nav_page"). Every navigation host builds its
// pages here and keeps the sizes the backend reports for them in its page size map, which its own
// layout reads; a page whose reported size changes is laid out again.

#include <memory>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_id.hpp"

namespace qor_pieces {

template <class T>
using SharedCell = std::shared_ptr<qor::BorrowCell<T>>;

// Pages whose size the backend reported, by page node.
using PageSizes = std::unordered_map<qor_core::NodeId, qor_core::Size, qor_core::NodeIdHash>;

struct NavPage {
  // Appends a page under `parent`. Its first child is measured for the proposal and placed over
  // the whole page; further children are not placed. While the owner current now lives, a size
  // report (kind 21) that differs from the stored one (a NaN always does) is stored in
  // `page_sizes` and starts a layout pass from the page.
  static qor_core::NodeId build(qor_core::NodeId parent, qor_core::NavPageProps props,
                                SharedCell<PageSizes> page_sizes);
};

}  // namespace qor_pieces
