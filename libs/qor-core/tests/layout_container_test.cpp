/*
 * Checks the flow, scroll, page scroll and overlay containers against a fake layout context.
 * Children are added with a scripted size, a container measures or places them, and the context
 * then shows the rectangles they got, the proposals they were measured with and the content size
 * reported for scrolling. The numbers are small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include "layout_fake_ctx.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core::layout_container_test {
namespace {

using test_support::FakeLayoutCtx;
using test_support::fixed;
using test_support::flexible;

// A row is a half-open range of child indexes, so its length is `end - first`.
std::vector<std::size_t> row_lengths(const FlowRows& flow) {
  std::vector<std::size_t> out;
  for (const FlowRow& row : flow.rows) out.push_back(row.end - row.first);
  return out;
}

// At width 169, three children need 170, more than 169.5, so two go in a row. With equal columns
// the count is floor((width + 10) / (50 + 10)): 185 / 60 gives 3, while 50 / 60 gives 0 and is
// raised to 1. Without a width everything stays in one row.
TEST(FlowLayout, RowsBreakAtTheWidthPlusHalfAPixel) {
  const struct {
    bool equal_columns;
    std::optional<double> width;
    std::vector<std::size_t> rows;
  } cases[] = {
      {false, 170.0, {3, 2}},  // 50 + 10 + 50 + 10 + 50 = 170
      {false, 170.4, {3, 2}},         {false, 169.0, {2, 2, 1}},
      {false, 10.0, {1, 1, 1, 1, 1}},                         // a row always holds one child
      {false, std::nullopt, {5}},     {true, 175.0, {3, 2}},  // floor(185 / 60) columns
      {true, 40.0, {1, 1, 1, 1, 1}},  {true, std::nullopt, {5}},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    std::vector<NodeId> kids;
    for (int i = 0; i < 5; ++i) kids.push_back(ctx.add(fixed(50, 20)));
    const FlowRows flow = flow_rows(c.equal_columns, ctx, kids, 10, c.width);
    EXPECT_EQ(row_lengths(flow), c.rows) << c.equal_columns << " " << c.width.value_or(-1);
  }
}

TEST(FlowLayout, RowHeightIsTheTallestChild) {
  FakeLayoutCtx ctx;
  const std::vector<NodeId> kids{ctx.add(fixed(50, 20)), ctx.add(fixed(50, 35)),
                                 ctx.add(fixed(50, 10))};
  // Two children take 50 + 10 + 50 = 110 of the 120; a third would need 170 and starts the second
  // row.
  const FlowRows flow = flow_rows(false, ctx, kids, 10, 120.0);
  ASSERT_EQ(flow.rows.size(), 2u);
  EXPECT_EQ(flow.rows[0].height, 35);
  EXPECT_EQ(flow.rows[1].height, 10);
}

// The widest child sets the column width, so the child of 30 also gets a cell of 50. One fill
// child is enough to widen both cells, to about 51.67, and the third column's share stays empty.
TEST(FlowLayout, GridCellsStretchOnlyWithAFillChild) {
  for (const bool fill : {false, true}) {
    FakeLayoutCtx ctx;
    std::vector<NodeId> kids{ctx.add(flexible(50, 20), {.fill_width = fill}),
                             ctx.add(flexible(30, 20))};
    const FlowRows flow = flow_rows(true, ctx, kids, 10, 175.0);
    // Three columns fit; with a fill child each cell takes (175 - 20) / 3.
    const double cell = fill ? (175.0 - 20.0) / 3.0 : 50.0;
    EXPECT_EQ(flow.sizes, (std::vector<Size>{{cell, 20}, {cell, 20}})) << fill;
  }
}

TEST(FlowLayout, MeasureAndPlace) {
  FakeLayoutCtx ctx;
  std::vector<NodeId> kids;
  for (double h : {20.0, 10.0, 20.0, 10.0}) kids.push_back(ctx.add(fixed(50, h)));
  // The gaps are 10 between children and 5 between rows. In the expectations below, the value 2
  // puts shorter children at the bottom of their row.
  const FlowLayout flow(10, 5, 2, false);

  EXPECT_EQ(flow.measure(ctx, kids, {110.0, std::nullopt}), (Size{110, 20 + 5 + 20}));
  EXPECT_EQ(flow.measure(ctx, kids, {}), (Size{50 * 4 + 30, 20}));
  // The second row starts at 20 + 5 = 25, and its child of height 10 sits at 25 + (20 - 10) = 35.
  flow.place(ctx, kids, {0, 0, 110, 45});
  EXPECT_EQ(ctx.placed(kids[0]), (Rect{0, 0, 50, 20}));
  EXPECT_EQ(ctx.placed(kids[1]), (Rect{60, 10, 50, 10})) << "bottom of its row";
  EXPECT_EQ(ctx.placed(kids[2]), (Rect{0, 25, 50, 20}));
  EXPECT_EQ(ctx.placed(kids[3]), (Rect{60, 35, 50, 10}));
  EXPECT_EQ(flow.measure(ctx, {}, {100.0, 100.0}), (Size{0, 0}));
  EXPECT_EQ(flow.baseline(ctx, kids, 110, 45), std::nullopt);
}

// Along the scrolling axis the content gets the larger of its own extent and the viewport's: 300
// against 100 stays 300, while 50 is raised to 100. That axis is left open in the proposal, so the
// content can report its full length.
TEST(ScrollLayout, ContentExtendsPastTheViewport) {
  const struct {
    Orientation axis;
    Size content;
    Rect placed;
  } cases[] = {
      {Orientation::Vertical, {80, 300}, {0, 0, 120, 300}},
      {Orientation::Vertical, {80, 50}, {0, 0, 120, 100}},
      {Orientation::Horizontal, {500, 30}, {0, 0, 500, 100}},
      {Orientation::Horizontal, {60, 30}, {0, 0, 120, 100}},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    const bool vertical = c.axis == Orientation::Vertical;
    // The content takes the viewport's cross extent and keeps its own scrolling extent.
    const NodeId content = ctx.add(flexible(c.content.width, c.content.height));
    const std::vector<NodeId> kids{content};
    ScrollLayout(c.axis).place(ctx, kids, {0, 0, 120, 100});
    EXPECT_EQ(ctx.placed(content), c.placed) << int(c.axis) << " " << c.content.height;
    EXPECT_EQ(ctx.content_size, (Size{c.placed.width, c.placed.height}));
    EXPECT_EQ(ctx.measures.front().proposal,
              (vertical ? SizeProposal{120.0, std::nullopt} : SizeProposal{std::nullopt, 100.0}));
  }
}

// The scrollbar's 12 come off the cross extent, 120 - 12 = 108. The content must be measured at
// that width last, as its height may depend on it.
TEST(ScrollLayout, LeavesRoomForAScrollbar) {
  FakeLayoutCtx ctx;
  ctx.scrollbar = 12;
  const NodeId content = ctx.add(flexible(80, 300));
  const std::vector<NodeId> kids{content};
  ScrollLayout(Orientation::Vertical).place(ctx, kids, {0, 0, 120, 100});
  EXPECT_EQ(ctx.placed(content), (Rect{0, 0, 108, 300}));
  EXPECT_EQ(ctx.measures.back().proposal, (SizeProposal{108.0, std::nullopt}));
}

// Each axis is settled alone: a proposed extent is taken as it is, a missing one comes from the
// content, or is 0 when there is no child.
TEST(ScrollLayout, MeasureTakesTheProposalWhereGiven) {
  FakeLayoutCtx ctx;
  const NodeId content = ctx.add(fixed(80, 300));
  const std::vector<NodeId> kids{content};
  const ScrollLayout scroll(Orientation::Vertical);
  EXPECT_EQ(scroll.measure(ctx, kids, {120.0, 100.0}), (Size{120, 100}));
  EXPECT_EQ(scroll.measure(ctx, kids, {120.0, std::nullopt}), (Size{120, 300}));
  EXPECT_EQ(scroll.measure(ctx, kids, {}), (Size{80, 300}));
  EXPECT_EQ(scroll.measure(ctx, {}, {std::nullopt, 40.0}), (Size{0, 40}));
}

// The height is the smaller of page and proposal: min(300, 100) = 100, but min(300, 500) = 300.
// The width follows the proposal where there is one.
TEST(PageScrollLayout, MeasuresItsPageCappedByTheProposedHeight) {
  const struct {
    SizeProposal proposal;
    Size expected;
  } cases[] = {
      {{120.0, 100.0}, {120, 100}},  // a taller page is capped
      {{120.0, 500.0}, {120, 300}},  // a shorter page keeps its own height, not the proposal's
      {{120.0, std::nullopt}, {120, 300}},
      {{}, {80, 300}},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    const NodeId content = ctx.add(fixed(80, 300));
    const std::vector<NodeId> kids{content};
    EXPECT_EQ(PageScrollLayout().measure(ctx, kids, c.proposal), c.expected)
        << c.proposal.width.value_or(-1) << " x " << c.proposal.height.value_or(-1);
    EXPECT_EQ(ctx.measures.front().proposal.height, std::nullopt) << "the page is measured whole";
  }
  FakeLayoutCtx empty;
  // Without a page the proposal is ignored, whereas ScrollLayout keeps the extents it was offered.
  EXPECT_EQ(PageScrollLayout().measure(empty, {}, {120.0, 100.0}), (Size{0, 0}));
}

TEST(PageScrollLayout, PlacesAsAVerticalScrollArea) {
  FakeLayoutCtx ctx;
  ctx.scrollbar = 12;
  const NodeId content = ctx.add(flexible(80, 300));
  const std::vector<NodeId> kids{content};
  PageScrollLayout().place(ctx, kids, {0, 0, 120, 100});
  EXPECT_EQ(ctx.placed(content), (Rect{0, 0, 108, 300}));
  EXPECT_EQ(ctx.content_size, (Size{108, 300}));
}

// The alignment counts row by row, as 3 * row + column. The free space is 80 by 40, so a column
// moves the child by 40 and a row by 20: 5 is row 1, column 2, giving (80, 20). The value 9 lies
// outside the grid and lands at the top left like 0.
TEST(OverlayLayout, NinePointAlignment) {
  const struct {
    std::uint8_t alignment;
    double x, y;
  } cases[] = {{0, 0, 0},   {1, 40, 0}, {2, 80, 0},  {3, 0, 20},  {4, 40, 20},
               {5, 80, 20}, {6, 0, 40}, {7, 40, 40}, {8, 80, 40}, {9, 0, 0}};
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    const NodeId child = ctx.add(fixed(20, 10));
    const std::vector<NodeId> kids{child};
    OverlayLayout(false, c.alignment).place(ctx, kids, {0, 0, 100, 50});
    EXPECT_EQ(ctx.placed(child), (Rect{c.x, c.y, 20, 10})) << int(c.alignment);
  }
}

// With `true` the first child alone sets the size, so a badge cannot enlarge its base. With
// `false` each axis takes its own maximum: 40 from the base, 30 from the badge.
TEST(OverlayLayout, MeasuresAsFirstChildOrLargest) {
  FakeLayoutCtx ctx;
  const NodeId base = ctx.add(fixed(40, 10));
  const NodeId badge = ctx.add(fixed(10, 30));
  const std::vector<NodeId> kids{base, badge};
  EXPECT_EQ(OverlayLayout(true, 0).measure(ctx, kids, {}), (Size{40, 10}));
  EXPECT_EQ(OverlayLayout(false, 0).measure(ctx, kids, {}), (Size{40, 30}));
  EXPECT_EQ(OverlayLayout(false, 0).measure(ctx, {}, {}), (Size{0, 0}));
}

// The child ignores its proposal and stays 140 wide in 100. Centring gives (100 - 140) / 2 = -20,
// which must not be clamped to 0, or the overflow would fall on one side.
TEST(OverlayLayout, LargerChildExtendsPastTheLeadingEdge) {
  FakeLayoutCtx ctx;
  const NodeId child = ctx.add([](SizeProposal) { return Size{140, 10}; });
  const std::vector<NodeId> kids{child};
  OverlayLayout(false, 4).place(ctx, kids, {0, 0, 100, 50});
  EXPECT_EQ(ctx.placed(child), (Rect{-20, 20, 140, 10}));
}

}  // namespace
}  // namespace qor_core::layout_container_test
