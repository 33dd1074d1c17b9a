// Scroll targets, drop targets and the pinned header's rectangles of native lists, and the row
// keys of tree items.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "lists/list_geometry.hpp"
#include "lists/list_views.hpp"

namespace qor_toolkit_gtk::list_geometry_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ListScrolling, OffsetsStayInsideTheAdjustment) {
  struct Case {
    const char* name;
    ScrollGeometry geometry;
    std::uint64_t count;
    std::uint8_t mode;
    std::uint64_t row;
    std::optional<PinnedRowOffset> pinned;
    double expected;
  };
  const std::vector<Case> cases{
      // Before the mend an empty list gave upper / 0: an infinite or NaN value.
      {"no rows", {0, 1000, 200}, 0, 1, 3, std::nullopt, 0},
      {"no rows, nothing laid out", {0, 0, 0}, 0, 1, 0, std::nullopt, 0},
      {"no rows with a pinned header", {0, 1000, 200}, 0, 1, 0, PinnedRowOffset{{}, 30}, 0},
      {"end", {0, 1000, 200}, 10, 0, 0, std::nullopt, 800},
      {"end of a short list", {0, 100, 200}, 10, 2, 0, std::nullopt, 0},
      {"estimated row", {0, 1000, 200}, 10, 1, 5, std::nullopt, 500},
      {"estimate past the end", {0, 1000, 200}, 10, 1, 9, std::nullopt, 800},
      {"NaN upper", {0, kNaN, 200}, 10, 1, 5, std::nullopt, 0},
      {"NaN page", {0, 1000, kNaN}, 10, 1, 5, std::nullopt, 500},
      {"bound row under a pinned header",
       {300, 1000, 200},
       10,
       1,
       5,
       PinnedRowOffset{120.0, 30},
       390},
      {"pinned near the top never goes below 0",
       {0, 1000, 200},
       10,
       1,
       0,
       PinnedRowOffset{10.0, 30},
       0},
      {"unbound row under a pinned header", {0, 1000, 200}, 10, 1, 5, PinnedRowOffset{{}, 30}, 470},
  };
  for (const Case& c : cases) {
    const double value = scroll_offset_for_row(c.geometry, c.count, c.mode, c.row, c.pinned);
    EXPECT_TRUE(std::isfinite(value)) << c.name;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.name;
  }
}

TEST(ListScrolling, FirstRowAndDropCandidates) {
  EXPECT_EQ(first_row_at(0, 44, 100), 0u);
  EXPECT_EQ(first_row_at(130, 44, 100), 2u);
  EXPECT_EQ(first_row_at(-50, 44, 100), 0u);
  EXPECT_EQ(first_row_at(1e30, 44, 100), 99u);
  EXPECT_EQ(first_row_at(kNaN, 44, 100), 0u);
  EXPECT_EQ(first_row_at(500, 44, 0), 0u);

  const std::vector<BoundRowSpan> rows{{4, 0, 44}, {5, 44, 44}, {6, 88, 44}};
  EXPECT_EQ(drop_candidate(0, rows, 10, 0, 44), std::nullopt);
  EXPECT_EQ(drop_candidate(10, rows, 10, 0, 44), 4u);
  EXPECT_EQ(drop_candidate(10, rows, 44, 0, 44), 5u) << "a row's bottom edge belongs to the next";
  EXPECT_EQ(drop_candidate(6, rows, 100, 0, 44), 5u) << "capped at the last row";
  EXPECT_EQ(drop_candidate(100, rows, 200, 400, 44), 13u) << "estimated below the bound rows";
  EXPECT_EQ(drop_candidate(100, rows, -500, 0, 44), 0u);
  EXPECT_EQ(drop_candidate(100, {}, 1e300, 0, 44), 99u);
}

TEST(TreeRowKeys, ItemTextsAsKeys) {
  EXPECT_EQ(parse_row_key_text("42"), 42u);
  EXPECT_EQ(parse_row_key_text("+12"), 12u);
  EXPECT_EQ(parse_row_key_text("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  for (const char* none : {"18446744073709551616", "12x", "", "+", "-", "-3", "++1", " 1", "0x1"}) {
    EXPECT_EQ(parse_row_key_text(none), std::nullopt) << '"' << none << '"';
  }
}

// Rows of 44 with headers at the given indices (30 high), starting at `first` with its top at
// `top`.
struct Rows {
  std::vector<PinnedRow> rows;
  std::set<std::uint64_t> headers;
};

Rows lay_rows(std::uint64_t first, double top, std::uint64_t count,
              std::set<std::uint64_t> headers) {
  Rows out{{}, std::move(headers)};
  double y = top;
  for (std::uint64_t i = first; i < first + count; ++i) {
    const double height = out.headers.contains(i) ? 30 : 44;
    out.rows.push_back({y, height, i, 0, 320});
    y += height;
  }
  return out;
}

PinnedLayoutInput input_for(const Rows& rows, int cell_height = 30) {
  PinnedLayoutInput input;
  input.overlay_width = 320;
  input.rows = std::span<const PinnedRow>(rows.rows);
  input.is_header = [headers = rows.headers](std::uint64_t i) { return headers.contains(i); };
  input.list_bounds = std::pair{0.0, 320.0};
  input.cell_height_for_width = [](int) { return 30; };
  input.cell_height = cell_height;
  return input;
}

TEST(PinnedHeader, PlacementFollowsTheSections) {
  PinnedPlacementState state;
  // The first header fully visible: nothing pinned, nothing to rebind.
  Rows at_top = lay_rows(0, 0, 10, {0, 4});
  PinnedPlacement placement = place_pinned_header(state, input_for(at_top));
  EXPECT_EQ(placement.cell, (PixelRect{0, -31, 320, 30}));
  EXPECT_FALSE(placement.schedule_rebind);
  EXPECT_EQ(placement.top_row, 0u);

  // Scrolled 10 into the section whose header (0) is bound, the next header 100 below the top.
  state.bound_header = 0;
  Rows inside = {
      {{-10, 44, 1, 0, 320}, {34, 44, 2, 0, 320}, {78, 22, 3, 0, 320}, {100, 30, 4, 0, 320}},
      {0, 4}};
  placement = place_pinned_header(state, input_for(inside));
  EXPECT_EQ(placement.strip, (PixelRect{0, 0, 320, 30}));
  EXPECT_EQ(placement.cell, (PixelRect{0, 0, 320, 30}));
  EXPECT_EQ(placement.top_row, 1u);

  // The next header's top reaches 20: the copy is pushed up by 10.
  inside.rows = {{-10, 30, 3, 0, 320}, {20, 30, 4, 0, 320}, {50, 44, 5, 0, 320}};
  placement = place_pinned_header(state, input_for(inside));
  EXPECT_EQ(placement.cell.y, -10);
  EXPECT_EQ(placement.strip.y, -10);

  // Into the next section: hidden for the layouts before the rebind, which is asked once.
  Rows next = {{{-5, 44, 5, 0, 320}, {39, 44, 6, 0, 320}}, {0, 4}};
  int rebinds = 0;
  for (int layout = 0; layout < 3; ++layout) {
    placement = place_pinned_header(state, input_for(next));
    rebinds += placement.schedule_rebind ? 1 : 0;
    EXPECT_LT(placement.cell.y + placement.cell.height, 0) << "layout " << layout;
  }
  EXPECT_EQ(rebinds, 1);
  EXPECT_EQ(state.pending_header, 4u);
  // The rebind ran: the new copy shows.
  state.bound_header = std::exchange(state.pending_header, std::nullopt);
  placement = place_pinned_header(state, input_for(next));
  EXPECT_EQ(placement.cell.y, 0);
}

// The copy bound to the current header stays shown while it is bound again after its rows
// changed, and a rebind asked for another header before the list came back to this one is
// dropped, so that the copy does not end on a header the top is not under.
TEST(PinnedHeader, TheBoundCopyStaysShownAndCurrent) {
  const Rows inside = {{{-10, 44, 1, 0, 320}, {34, 44, 2, 0, 320}}, {0, 4}};
  {
    SCOPED_TRACE("its rows changed");
    PinnedPlacementState state;
    state.bound_header = 0;
    state.copy_stale = true;
    PinnedPlacement placement = place_pinned_header(state, input_for(inside));
    EXPECT_TRUE(placement.schedule_rebind);
    EXPECT_EQ(state.pending_header, 0u);
    EXPECT_EQ(placement.cell, (PixelRect{0, 0, 320, 30})) << "shown meanwhile";
    placement = place_pinned_header(state, input_for(inside));
    EXPECT_FALSE(placement.schedule_rebind) << "asked once";
    EXPECT_EQ(state.pending_header, 0u);
  }
  {
    SCOPED_TRACE("a rebind of another header waits");
    PinnedPlacementState state;
    state.bound_header = 0;
    state.pending_header = 4;
    const PinnedPlacement placement = place_pinned_header(state, input_for(inside));
    EXPECT_FALSE(placement.schedule_rebind);
    EXPECT_EQ(state.pending_header, std::nullopt);
    EXPECT_EQ(placement.cell.y, 0);
  }
}

TEST(PinnedHeader, EdgesOfTheTopRowAndMissingSources) {
  PinnedPlacementState state;
  // A top exactly at 0.5 is the first visible row; a bottom exactly at 0.5 is not.
  Rows rows = {{{-43.5, 44, 7, 0, 320}, {0.5, 44, 8, 0, 320}}, {}};
  EXPECT_EQ(place_pinned_header(state, input_for(rows)).top_row, 8u);

  // No header at or above the top row: nothing pinned.
  const PinnedPlacement none = place_pinned_header(state, input_for(rows, 12));
  EXPECT_EQ(none.cell, (PixelRect{0, -13, 320, 12}));
  EXPECT_FALSE(state.search_valid);

  PinnedLayoutInput without_rows;
  without_rows.overlay_width = 0;
  const PinnedPlacement placed = place_pinned_header(state, without_rows);
  EXPECT_EQ(placed.strip, (PixelRect{0, -2, 1, 1}));
  EXPECT_EQ(placed.cell, (PixelRect{0, -2, 1, 1}));
}

TEST(PinnedHeader, TheSearchCacheSkipsHeaderTestsWithinASection) {
  PinnedPlacementState state;
  state.bound_header = 0;
  int tests = 0;
  Rows rows = lay_rows(5, -10, 8, {0});
  PinnedLayoutInput input = input_for(rows);
  input.is_header = [&tests](std::uint64_t i) {
    ++tests;
    return i == 0;
  };
  (void)place_pinned_header(state, input);
  const int first = tests;
  EXPECT_GE(first, 6) << "rows 5 down to 0 were tested";
  tests = 0;
  (void)place_pinned_header(state, input);
  // Only the push-up search over the realised rows asks again.
  EXPECT_LE(tests, static_cast<int>(rows.rows.size()));
}

}  // namespace
}  // namespace qor_toolkit_gtk::list_geometry_test
