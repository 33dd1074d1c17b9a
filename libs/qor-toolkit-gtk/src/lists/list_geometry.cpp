// Scroll targets, drop targets and the pinned header's rectangles of native lists.
#include "lists/list_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qor_toolkit_gtk {
namespace {

// Only NaN is replaced; infinities pass through, so a difference of two results can be NaN again
// and needs its own call.
double or_zero(double value) { return std::isnan(value) ? 0.0 : value; }

// A non-negative double as a row index, saturated.
std::uint64_t index_of(double value) {
  // Written as a negated test so that NaN gives 0 too, instead of reaching the cast, where it
  // would be undefined.
  if (!(value > 0)) return 0;
  // As a double this literal is 2^64, the first value that no longer fits the index type.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::floor(value));
}

// A rectangle wholly above the top edge that keeps the cell's height: height 40 gives y -41,
// ending at -1.
PixelRect hidden(int width, int cell_height) {
  const int h = std::max(cell_height, 0);
  return {0, -h - 1, width, std::max(h, 1)};
}

}  // namespace

// Halves round away from zero (2.5 to 3, -2.5 to -3), and values beyond the int range stop at its
// ends.
int nearest_pixel(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(rounded);
}

double scroll_offset_for_row(const ScrollGeometry& geometry, std::uint64_t count, std::uint8_t mode,
                             std::uint64_t row, const std::optional<PinnedRowOffset>& pinned) {
  const double limit =
      std::fmax(or_zero(or_zero(geometry.upper) - or_zero(geometry.page_size)), 0.0);
  const auto inside = [limit](double value) { return std::clamp(or_zero(value), 0.0, limit); };
  // Every mode but 1 scrolls to the very end, whatever the row.
  if (mode != 1) return limit;
  // An empty list has no row to estimate from: upper / 0 would be infinite or NaN.
  if (count == 0) return 0.0;
  // Estimates from the average row height: upper 1000 over 50 rows puts row 10 at 200.
  double target = static_cast<double>(row) * (or_zero(geometry.upper) / static_cast<double>(count));
  if (pinned) {
    // A measured top is relative to the visible area, so the scroll value is added: 300 + 120,
    // less a 40 header, gives 380.
    if (pinned->row_top) target = or_zero(geometry.value) + *pinned->row_top;
    target -= or_zero(pinned->header_height);
  }
  return inside(target);
}

// A zero row height needs no test of its own: 0 / 0 ends as row 0, and a positive offset over 0 is
// infinite and ends as the last row.
std::uint64_t first_row_at(double value, double row_height, std::uint64_t count) {
  if (count == 0) return 0;
  const double rows = std::fmax(or_zero(value), 0.0) / row_height;
  return std::min(index_of(rows), count - 1);
}

std::optional<std::uint64_t> drop_candidate(std::uint64_t count, std::span<const BoundRowSpan> rows,
                                            double pointer_y, double scroll_value,
                                            double row_height) {
  if (count == 0) return std::nullopt;
  for (const BoundRowSpan& row : rows) {
    // The bottom edge is excluded, so a pointer on the line between two rows belongs to the lower
    // one.
    if (pointer_y >= row.y && pointer_y < row.y + row.height) {
      return std::min(row.position, count - 1);
    }
  }
  if (!(row_height > 0)) return std::uint64_t{0};
  // Without a row under the pointer, the place is computed in content coordinates: pointer 50,
  // scroll 200 and height 40 give 6.25, so row 6. Past the end it is the last row.
  return std::min(index_of((pointer_y + or_zero(scroll_value)) / row_height), count - 1);
}

PinnedPlacement place_pinned_header(PinnedPlacementState& state, const PinnedLayoutInput& input) {
  const int width = std::max(input.overlay_width, 1);
  PinnedPlacement out;
  // Returns before the state is touched, so a remembered search or pending header survives this
  // layout.
  if (!input.rows || !input.is_header) {
    out.strip = out.cell = PixelRect{0, -2, width, 1};
    return out;
  }
  const auto hide = [&] {
    out.strip = out.cell = hidden(width, input.cell_height);
    return out;
  };
  const std::span<const PinnedRow> rows = *input.rows;
  const PinnedRow* top = nullptr;
  for (const PinnedRow& row : rows) {
    // The top row is the one covering y = 0.5; a row with only half a pixel or less left on screen
    // no longer counts.
    if (row.top <= 0.5 && row.top + row.height > 0.5 &&
        (top == nullptr || row.index < top->index)) {
      top = &row;
    }
  }
  if (top == nullptr) return hide();
  out.top_row = top->index;

  std::optional<std::uint64_t> header;
  // The state remembers that no header lies after search_header up to search_top. A top row within
  // that range reuses the answer without calling is_header.
  if (state.search_valid && state.search_header <= top->index && top->index <= state.search_top) {
    header = state.search_header;
  } else if (state.search_valid && top->index > state.search_top) {
    // Scrolled further down, only the new rows are tested: with header 10 and top 15 remembered, a
    // top of 18 tests 18, 17 and 16, then falls back to 10.
    for (std::uint64_t i = top->index; i > state.search_top && !header; --i) {
      if (input.is_header(i)) header = i;
    }
    if (!header) header = state.search_header;
  } else {
    // Starting one past the top and decrementing in the test lets row 0 be checked without the
    // unsigned index wrapping.
    for (std::uint64_t i = top->index + 1; i-- > 0;) {
      if (input.is_header(i)) {
        header = i;
        break;
      }
    }
    if (!header) {
      state.search_valid = false;
      return hide();
    }
  }
  state.search_valid = true;
  state.search_top = top->index;
  state.search_header = *header;

  // The header itself is fully on screen: no copy is needed.
  if (*header == top->index && top->top >= -0.5) return hide();
  // The copy still shows another header, so it stays hidden. A rebind is scheduled only when none
  // is pending; otherwise just the wanted header is replaced.
  if (state.bound_header != header) {
    out.schedule_rebind = !state.pending_header.has_value();
    state.pending_header = header;
    return hide();
  }
  // The copy shows this header: a rebind asked for another one is no longer wanted, but one of
  // this header is when its row may have changed.
  if (std::exchange(state.copy_stale, false)) {
    out.schedule_rebind = !state.pending_header.has_value();
    state.pending_header = header;
  } else if (state.pending_header != header) {
    state.pending_header.reset();
  }
  const int cell_width = nearest_pixel(top->width);
  const int cell_height = input.cell_height_for_width ? input.cell_height_for_width(cell_width) : 0;
  const PinnedRow* next = nullptr;
  for (const PinnedRow& row : rows) {
    if (row.index > top->index && input.is_header(row.index) &&
        (next == nullptr || row.index < next->index)) {
      next = &row;
    }
  }
  // The next header pushes the copy up as it arrives: its top at 25 under a 40 high cell shifts by
  // -15, and from 40 on the shift is 0.
  const int shift = next != nullptr ? std::min(nearest_pixel(next->top) - cell_height, 0) : 0;
  int bx = 0;
  int bw = 0;
  if (input.list_bounds) {
    bx = nearest_pixel(input.list_bounds->first);
    bw = nearest_pixel(input.list_bounds->second);
  }
  out.strip = {bx, shift, std::max(bw, 1), std::max(cell_height, 1)};
  out.cell = {nearest_pixel(top->x), shift, std::max(cell_width, 1), std::max(cell_height, 1)};
  return out;
}

}  // namespace qor_toolkit_gtk
