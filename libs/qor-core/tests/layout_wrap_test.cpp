/*
 * Checks the sizes and rectangles computed by layouts that mostly wrap one child, along with
 * sheet, navigation and shared-size layouts. Each test builds a fake context, adds nodes with
 * known sizes, calls measure with a proposal and place with a rectangle, then compares the
 * results. The context records the measure and place calls it receives, so tests also check what
 * was proposed to a child and whether a child was placed at all. Measure and place are checked
 * independently: the rectangle given to place often differs from the measured size. The navigation
 * and shared-size layouts also read borrow-checked cells, which must be filled before place and
 * not be under a write borrow during it.
 */
#include <gtest/gtest.h>

#include "layout/cell_layouts.hpp"
#include "layout/window_layouts.hpp"
#include "layout_fake_ctx.hpp"
#include "qor/panic.hpp"
#include "qor_core/wrap_layouts.hpp"

namespace qor_core::layout_wrap_test {
namespace {

using test_support::FakeLayoutCtx;
using test_support::fixed;
using test_support::flexible;

TEST(PaddingLayout, AddsInsetsAroundTheChild) {
  FakeLayoutCtx ctx;
  const NodeId label = ctx.add(fixed(100, 20));
  const std::vector<NodeId> kids{label};
  const PaddingLayout padding(8, 12, 8, 12);

  // The insets add 12 + 12 to the width and 8 + 8 to the height, so 100 x 20 becomes 124 x 36.
  EXPECT_EQ(padding.measure(ctx, kids, {}), (Size{124, 36}));
  padding.place(ctx, kids, {0, 0, 124, 36});
  EXPECT_EQ(ctx.placed(label), (Rect{12, 8, 100, 20}));
  // Padding larger than the proposal proposes 0, never a negative extent.
  padding.measure(ctx, kids, {10.0, std::nullopt});
  // 10 - 24 would be -14, so the width is clamped to 0. The unset height stays unset instead of
  // turning into a number.
  EXPECT_EQ(ctx.measures.back().proposal, (SizeProposal{0.0, std::nullopt}));
  // With no child, only the insets remain.
  EXPECT_EQ(padding.measure(ctx, {}, {}), (Size{24, 16}));

  ctx.child(label).baseline = 15;
  // The child's baseline is relative to its own top, so the top inset is added: 15 + 8 = 23.
  EXPECT_EQ(padding.baseline(ctx, kids, 124, 36), 23.0);
}

TEST(WrapLayouts, MeasureAndPlaceTable) {
  // In each row, proposal goes to measure and bounds goes to place. They are separate because the
  // two can disagree: "fill, nothing proposed" measures as the child's 100 x 20 yet still
  // stretches the child over 300 x 100, and "min width" places the child 120 wide even in bounds
  // of 50.
  const struct {
    const char* name;
    SharedLayout layout;
    SizeProposal proposal;
    Size measured;
    Size bounds;
    // Where bounds are tighter than the content, the result depends on the layout. "max width
    // above child" narrows the child to 80, the smallest of limit, child and bounds. "tree cell"
    // centres vertically, (30 - 20) / 2 = 5, but a row of 12 cuts the height to 12 at offset 0.
    Rect placed;
  } cases[] = {
      {"fill width",
       std::make_shared<FillLayout>(true, false),
       {300.0, 100.0},
       {300, 20},
       {300, 100},
       {0, 0, 300, 20}},
      {"fill both",
       std::make_shared<FillLayout>(true, true),
       {300.0, 100.0},
       {300, 100},
       {300, 100},
       {0, 0, 300, 100}},
      {"fill, nothing proposed",
       std::make_shared<FillLayout>(true, true),
       {},
       {100, 20},
       {300, 100},
       {0, 0, 300, 100}},
      {"max width",
       std::make_shared<MaxWidthLayout>(60),
       {1000.0, std::nullopt},
       {60, 20},
       {1000, 100},
       {0, 0, 60, 20}},
      {"max width above child",
       std::make_shared<MaxWidthLayout>(400),
       {},
       {100, 20},
       {80, 100},
       {0, 0, 80, 20}},
      {"min width",
       std::make_shared<MinWidthLayout>(120),
       {50.0, std::nullopt},
       {120, 20},
       {50, 100},
       {0, 0, 120, 20}},
      {"frame width",
       std::make_shared<FrameLayout>(70.0, std::nullopt),
       {},
       {70, 20},
       {70, 40},
       {0, 0, 70, 40}},
      {"frame both",
       std::make_shared<FrameLayout>(70.0, 15.0),
       {300.0, 300.0},
       {70, 15},
       {70, 15},
       {0, 0, 70, 15}},
      {"first child",
       std::make_shared<FirstChildLayout>(),
       {50.0, std::nullopt},
       {50, 20},
       {300, 100},
       {0, 0, 100, 20}},
      {"full child",
       std::make_shared<FullChildLayout>(),
       {},
       {100, 20},
       {300, 100},
       {0, 0, 300, 100}},
      {"tree cell", std::make_shared<TreeCellLayout>(), {}, {100, 20}, {300, 30}, {0, 5, 100, 20}},
      {"tree cell, short row",
       std::make_shared<TreeCellLayout>(),
       {},
       {100, 20},
       {300, 12},
       {0, 0, 100, 12}},
      {"proposal",
       std::make_shared<ProposalLayout>(),
       {30.0, std::nullopt},
       {30, 0},
       {300, 100},
       {0, 0, 300, 100}},
  };
  for (const auto& c : cases) {
    // A fresh context for each row keeps the recorded calls of one case from leaking into the
    // next.
    FakeLayoutCtx ctx;
    // A label: 100 x 20 naturally, narrower when offered less.
    const NodeId label = ctx.add(fixed(100, 20));
    const std::vector<NodeId> kids{label};
    EXPECT_EQ(c.layout->measure(ctx, kids, c.proposal), c.measured) << c.name;
    c.layout->place(ctx, kids, {0, 0, c.bounds.width, c.bounds.height});
    EXPECT_EQ(ctx.placed(label), c.placed) << c.name;
  }
}

// An empty child list must be accepted by measure, place and baseline. The minimum width and the
// fixed frame height still count, and fill still takes the proposed 200, but the list cell
// collapses to 0 x 0 in spite of its insets and minimum height of 44.
TEST(WrapLayouts, WithoutAChild) {
  const struct {
    SharedLayout layout;
    Size measured;
  } cases[] = {
      {std::make_shared<MinWidthLayout>(120), {120, 0}},
      {std::make_shared<MaxWidthLayout>(120), {0, 0}},
      {std::make_shared<FrameLayout>(std::nullopt, 30.0), {0, 30}},
      {std::make_shared<FillLayout>(true, false), {200, 0}},
      {std::make_shared<FirstChildLayout>(), {0, 0}},
      {std::make_shared<ListCellLayout>(ListCellInsets{8, 12, 8, 12, 44}), {0, 0}},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    EXPECT_EQ(c.layout->measure(ctx, {}, {200.0, std::nullopt}), c.measured);
    c.layout->place(ctx, {}, {0, 0, 200, 100});
    EXPECT_TRUE(ctx.placements.empty());
    EXPECT_EQ(c.layout->baseline(ctx, {}, 200, 100), std::nullopt);
  }
}

// The child is offered the smaller of the proposal and the limit, and an unset width counts as
// unlimited: both 1000 and no width become 400.
TEST(MaxWidthLayout, ProposesItsLimit) {
  for (const std::optional<double> width :
       {std::optional<double>(1000.0), std::optional<double>()}) {
    FakeLayoutCtx ctx;
    const std::vector<NodeId> kids{ctx.add(flexible(900, 20))};
    MaxWidthLayout(400).measure(ctx, kids, {width, std::nullopt});
    EXPECT_EQ(ctx.measures.back().proposal.width, 400.0);
  }
}

// The ratio is width divided by height, and the result is the largest such shape that fits the
// proposal. At ratio 2, 300 x 100 is limited by its height, since 300 / 2 = 150 exceeds 100, which
// gives 200 x 100. With one axis set, the other follows from it. With neither set, or a ratio of
// zero or below, the native size is used.
TEST(AspectRatioLayout, KeepsTheRatio) {
  const struct {
    double ratio;
    SizeProposal proposal;
    Size expected;
  } cases[] = {
      {2, {100.0, 100.0}, {100, 50}},
      {2, {300.0, 100.0}, {200, 100}},
      {2, {100.0, std::nullopt}, {100, 50}},
      {2, {std::nullopt, 100.0}, {200, 100}},
      {2, {}, {64, 48}},  // the image's own size
      {2, {0.0, 0.0}, {0, 0}},
      {0, {100.0, 100.0}, {64, 48}},  // no shape to keep
      {-1, {100.0, std::nullopt}, {64, 48}},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    ctx.native_size = {64, 48};
    EXPECT_EQ(AspectRatioLayout(c.ratio).measure(ctx, {}, c.proposal), c.expected) << c.ratio;
  }
  FakeLayoutCtx ctx;
  const std::vector<NodeId> kids{ctx.add(fixed(10, 10)), ctx.add(fixed(10, 10))};
  AspectRatioLayout(2).place(ctx, kids, {0, 0, 200, 100});
  // The second child gets the whole bounds rather than a place after the first, and no child is
  // measured along the way.
  EXPECT_EQ(ctx.placed(kids[1]), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(ctx.measures.size(), 0u);
}

TEST(ListCellLayout, InsetsAndMinimumHeight) {
  const ListCellLayout cell({8, 12, 8, 12, 44});
  FakeLayoutCtx ctx;
  const NodeId label = ctx.add(fixed(100, 20));
  const std::vector<NodeId> kids{label};
  // 20 + 8 + 8 = 36 is under the minimum height, so the cell becomes 44 high.
  EXPECT_EQ(cell.measure(ctx, kids, {}), (Size{124, 44}));
  cell.place(ctx, kids, {0, 0, 300, 44});
  // The width is stretched to 300 - 12 - 12 = 276, while the height stays at the measured 20,
  // centred at (44 - 20) / 2 = 12.
  EXPECT_EQ(ctx.placed(label), (Rect{12, 12, 276, 20}));
  // Shorter than its content: the content is squeezed into the cell's height, centred.
  cell.place(ctx, kids, {0, 0, 300, 10});
  EXPECT_EQ(ctx.placed(label), (Rect{12, 0, 276, 10}));
}

TEST(ListCellLayout, RowContentGetsHorizontalInsetsOnly) {
  const ListCellLayout cell({8, 12, 8, 12, 44});
  FakeLayoutCtx ctx;
  const NodeId row = ctx.add({fixed(100, 20), {.row_flag = true}, std::nullopt, {}});
  // The flag is found through a chain of single children, eight nodes deep at most.
  std::vector<NodeId> chain{row};
  // Each new node wraps the previous one, so chain[i] reaches the flagged row through i + 1 nodes,
  // counting both ends.
  for (int i = 0; i < 8; ++i) {
    chain.push_back(ctx.add({fixed(100, 20), {}, std::nullopt, {chain.back()}}));
  }
  const ListCellInsets own{8, 12, 8, 12, 44};
  // For flagged content the vertical insets and the minimum height drop to 0; the horizontal
  // insets stay.
  const ListCellInsets row_insets{0, 12, 0, 12, 0};
  EXPECT_EQ(list_cell_insets(cell, ctx, chain[0]), row_insets);
  EXPECT_EQ(list_cell_insets(cell, ctx, chain[7]), row_insets);
  // chain[8] would need a ninth node to reach the flag, so the search gives up and the cell's own
  // insets apply.
  EXPECT_EQ(list_cell_insets(cell, ctx, chain[8]), own);
  // Two children end the search even though both carry the flag, because only single-child chains
  // are followed.
  const NodeId twins = ctx.add({fixed(100, 20), {}, std::nullopt, {row, row}});
  EXPECT_EQ(list_cell_insets(cell, ctx, twins), own);

  const std::vector<NodeId> kids{row};
  EXPECT_EQ(cell.measure(ctx, kids, {}), (Size{124, 20}));
  cell.place(ctx, kids, {0, 0, 300, 20});
  EXPECT_EQ(ctx.placed(row), (Rect{12, 0, 276, 20}));
}

// The sheet keeps 20 free at each side and 40 above and below, is capped at 640 x 620 or, when
// large, 1040 x 880, and does not shrink below 320 x 300 unless the window itself is smaller.
// Offsets are rounded down: a 341 wide window leaves 301, raised to 320, and (341 - 320) / 2 =
// 10.5 becomes 10.
TEST(SheetLayout, CentresTheSheetWithinLimits) {
  const struct {
    Size window;
    bool large;
    Rect sheet;
  } cases[] = {
      {{1000, 800}, false, {180, 90, 640, 620}},   {{1000, 800}, true, {20, 40, 960, 720}},
      {{2000, 1200}, true, {480, 160, 1040, 880}}, {{300, 200}, false, {0, 0, 300, 200}},
      {{341, 371}, false, {10, 35, 320, 300}},     {{361, 381}, false, {20, 40, 321, 301}},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    const NodeId scrim = ctx.add(fixed(0, 0));
    const NodeId sheet = ctx.add(fixed(0, 0));
    const NodeId extra = ctx.add(fixed(0, 0));
    const std::vector<NodeId> kids{scrim, sheet, extra};
    const SheetLayout layout(c.large);
    EXPECT_EQ(layout.measure(ctx, kids, {c.window.width, std::nullopt}), (Size{c.window.width, 0}));
    layout.place(ctx, kids, {0, 0, c.window.width, c.window.height});
    EXPECT_EQ(ctx.placed(scrim), (Rect{0, 0, c.window.width, c.window.height}));
    EXPECT_EQ(ctx.placed(sheet), c.sheet) << c.window.width << " " << c.large;
    // Only the scrim and the sheet are positioned; a third child gets no placement.
    EXPECT_FALSE(ctx.placed(extra));
  }
}

// Side by side, the content gets what the sidebar, the shown inspector and one extra unit leave:
// 1000 - 240 - 300 - 1 = 459, or 759 with the inspector hidden. Stacked gives each page the full
// width, and tabs leave the content at full width. The inspector keeps its 300 while hidden. Pages
// are only sized here, each at the origin.
TEST(NavSplitLayout, PageWidthsByMode) {
  using TestNavLayout = test_support::WithTrivialMeasure<NavSplitLayout>;
  const struct {
    NavPresentation mode;
    bool inspector_shown;
    double sidebar, content, inspector;
  } cases[] = {
      {NavPresentation::SideBySide, true, 240, 459, 300},
      {NavPresentation::SideBySide, false, 240, 759, 300},
      {NavPresentation::Stacked, true, 1000, 1000, 1000},
      {NavPresentation::Tabs, true, 240, 1000, 300},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    const NodeId sidebar = ctx.add(fixed(0, 0));
    const NodeId content = ctx.add(fixed(0, 0));
    const NodeId inspector = ctx.add(fixed(0, 0));
    const NodeId sized = ctx.add(fixed(0, 0));
    auto sizes = std::make_shared<qor::BorrowCell<ExplicitSizes>>();
    // The write borrow is a temporary that ends with this statement, so place can read the map
    // later.
    sizes->borrow_mut()->emplace(sized, Size{50, 60});
    // The state is const, but its members point to shared cells, so the mode and page ids can
    // still be written through them.
    const NavLayoutState state = new_nav_layout_state(sizes);
    EXPECT_EQ(*state.mode->borrow(), NavPresentation::Stacked);
    *state.mode->borrow_mut() = c.mode;
    *state.sidebar->borrow_mut() = sidebar;
    *state.inspector->borrow_mut() = inspector;
    *state.inspector_shown->borrow_mut() = c.inspector_shown;
    const std::vector<NodeId> kids{sidebar, content, inspector, sized};
    TestNavLayout(state).place(ctx, kids, {0, 0, 1000, 700});
    EXPECT_EQ(ctx.placed(sidebar), (Rect{0, 0, c.sidebar, 700})) << int(c.mode);
    EXPECT_EQ(ctx.placed(content), (Rect{0, 0, c.content, 700})) << int(c.mode);
    EXPECT_EQ(ctx.placed(inspector), (Rect{0, 0, c.inspector, 700})) << int(c.mode);
    // A node with an entry in the explicit sizes takes that size instead of a page width.
    EXPECT_EQ(ctx.placed(sized), (Rect{0, 0, 50, 60}));
    for (const auto& p : ctx.placements) EXPECT_TRUE(p.ltr_only);
  }
}

TEST(NavSplitLayout, MeasuresAsTheProposalAndNarrowsTheSectionPageToNothing) {
  FakeLayoutCtx ctx;
  const NodeId sidebar = ctx.add(fixed(0, 0));
  const NodeId content = ctx.add(fixed(0, 0));
  const NodeId list = ctx.add(fixed(0, 0));
  const NavLayoutState state =
      new_nav_layout_state(std::make_shared<qor::BorrowCell<ExplicitSizes>>());
  *state.mode->borrow_mut() = NavPresentation::SideBySide;
  *state.sidebar->borrow_mut() = sidebar;
  *state.inspector->borrow_mut() = list;
  const NavSplitLayout layout(state);
  const std::vector<NodeId> kids{sidebar, content, list};
  // Each unset axis falls back on its own, to 480 or 640; the zero-sized children have no
  // influence.
  EXPECT_EQ(layout.measure(ctx, kids, {}), (Size{480, 640}));
  EXPECT_EQ(layout.measure(ctx, kids, {1000, std::nullopt}), (Size{1000, 640}));
  EXPECT_EQ(layout.measure(ctx, kids, {std::nullopt, 300}), (Size{480, 300}));
  EXPECT_EQ(layout.baseline(ctx, kids, 1000, 700), std::nullopt);
  layout.place(ctx, kids, {0, 0, 200, 700});
  // 200 is less than the sidebar's 240 alone, so the remainder is negative and the content width
  // is clamped to 0.
  EXPECT_EQ(ctx.placed(content), (Rect{0, 0, 0, 700}));
}

TEST(SharedSizeLayout, PlacesAtTheSharedSizeOrNotAtAll) {
  using TestSharedLayout = test_support::WithTrivialMeasure<SharedSizeLayout>;
  FakeLayoutCtx ctx;
  const std::vector<NodeId> kids{ctx.add(fixed(0, 0)), ctx.add(fixed(0, 0))};
  auto cell = std::make_shared<qor::BorrowCell<std::optional<Size>>>();
  const TestSharedLayout layout(cell);
  layout.place(ctx, kids, {0, 0, 100, 100});
  // Until a size has been written to the cell, the children are left unplaced rather than placed
  // at zero size.
  EXPECT_TRUE(ctx.placements.empty());
  *cell->borrow_mut() = Size{30, 40};
  layout.place(ctx, kids, {0, 0, 100, 100});
  // This must stop the test on failure, because the next lines index the second placement.
  ASSERT_EQ(ctx.placements.size(), 2u);
  // The size comes from the cell, not from the 100 x 100 bounds.
  EXPECT_EQ(ctx.placements[1].rect, (Rect{0, 0, 30, 40}));
  EXPECT_TRUE(ctx.placements[1].ltr_only);
  // Placing while the size is being written is a programming error.
  const auto writing = cell->borrow_mut();
  // The named guard holds the write borrow until the test ends, so the read inside place panics.
  // Any later place call in this scope would do the same, which is why this step comes last.
  EXPECT_THROW(layout.place(ctx, kids, {0, 0, 100, 100}), qor::Panic);
}

}  // namespace
}  // namespace qor_core::layout_wrap_test
