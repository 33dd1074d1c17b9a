#pragma once
// Layouts of list and tree-view row cells.

#include <optional>
#include <span>

#include "qor_core/wrap_layouts.hpp"

namespace qor_core {

struct ListCellInsets {
  double top = 0.0;
  double leading = 0.0;
  double bottom = 0.0;
  double trailing = 0.0;
  double min_height = 0.0;
  friend constexpr bool operator==(const ListCellInsets&, const ListCellInsets&) = default;
};

// Insets and minimum height around the content; content that is itself a list-item row gets
// horizontal insets only.
class ListCellLayout final : public Layout {
 public:
  explicit ListCellLayout(ListCellInsets insets) noexcept : insets(insets) {}
  QOR_LAYOUT_OPERATIONS;
  const ListCellInsets insets;
};

// The insets `layout` uses for `content`: its own, or (0, leading, 0, trailing, 0) when the
// content, or a chain of single children below it (eight nodes in all), carries `row_flag`.
ListCellInsets list_cell_insets(const ListCellLayout& layout, LayoutCtx& ctx, NodeId content);

// The child at its measured size, centred vertically and never taller than the row.
class TreeCellLayout final : public Layout {
 public:
  QOR_LAYOUT_OPERATIONS;
};

}  // namespace qor_core
