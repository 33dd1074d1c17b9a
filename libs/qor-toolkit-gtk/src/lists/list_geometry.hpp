#pragma once

// The arithmetic of native lists, apart from their widgets: where a scroll to a row lands, which
// row a drop or a scroll position points at, and where the pinned section header sits.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace qor_toolkit_gtk {

// A vertical adjustment's numbers.
struct ScrollGeometry {
  double value = 0;
  double upper = 0;
  double page_size = 0;
};

// What a list with a pinned header knows about the target row.
struct PinnedRowOffset {
  // The row's top relative to the list's visible area, when the row is bound.
  std::optional<double> row_top;
  // The height a pinned header covers above the row (0 when the row is itself a header).
  double header_height = 0;
};

// The adjustment value that shows row `row` of `count`: mode 1 scrolls to the row, any other mode
// to the end. Without rows the answer is 0; every answer lies in [0, max(upper - page, 0)], and a
// NaN counts as 0.
double scroll_offset_for_row(const ScrollGeometry& geometry, std::uint64_t count, std::uint8_t mode,
                             std::uint64_t row, const std::optional<PinnedRowOffset>& pinned);

// The first visible row an adjustment value points at with rows of `row_height`: none without
// rows, else capped at the last row.
std::uint64_t first_row_at(double value, double row_height, std::uint64_t count);

// A bound row's position and vertical span in the list's coordinates.
struct BoundRowSpan {
  std::uint64_t position = 0;
  double y = 0;
  double height = 0;
};

// The row a drop at `pointer_y` proposes in a list of `count` rows: the bound row under the
// pointer, else the row the scroll position and row height estimate; capped at the last row.
// None without rows.
std::optional<std::uint64_t> drop_candidate(std::uint64_t count, std::span<const BoundRowSpan> rows,
                                            double pointer_y, double scroll_value,
                                            double row_height);

// A child rectangle of the pinned-header overlay, in whole pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A realised row as the pinned header placement sees it: its visible top and height relative to
// the list's visible area, its position, and its allocation's x and width.
struct PinnedRow {
  double top = 0;
  double height = 0;
  std::uint64_t index = 0;
  double x = 0;
  double width = 0;
};

// What one layout of the overlay looks at.
struct PinnedLayoutInput {
  int overlay_width = 0;
  // Absent without a visible-rows source.
  std::optional<std::span<const PinnedRow>> rows;
  // Absent without a header test.
  std::function<bool(std::uint64_t)> is_header;
  // The list's x and width in the overlay, when known.
  std::optional<std::pair<double, double>> list_bounds;
  // The pinned cell's minimum height for a width.
  std::function<int(int width)> cell_height_for_width;
  // The pinned cell's current height.
  int cell_height = 0;
};

// What the placement remembers between layouts.
struct PinnedPlacementState {
  std::optional<std::uint64_t> bound_header;
  std::optional<std::uint64_t> pending_header;
  // The rows changed since the copy was bound: it is bound again, and shown meanwhile.
  bool copy_stale = false;
  bool search_valid = false;
  std::uint64_t search_top = 0;
  std::uint64_t search_header = 0;
};

struct PinnedPlacement {
  PixelRect strip;
  PixelRect cell;
  // The top row, to be told to the first-visible observer.
  std::optional<std::uint64_t> top_row;
  // A rebind of the pinned copy is to be scheduled (at most once per pending change).
  bool schedule_rebind = false;
};

PinnedPlacement place_pinned_header(PinnedPlacementState& state, const PinnedLayoutInput& input);

// v rounded half away from zero, saturated to 32 bits; NaN gives 0.
int nearest_pixel(double value);

}  // namespace qor_toolkit_gtk
