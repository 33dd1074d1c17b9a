/*
 * Checks how StackLayout and its helpers divide a row or column among children, without a tree.
 * Children are closures added to a FakeLayoutCtx; a test calls measure, place, baseline or
 * distribute_along_axis directly and then reads the rectangles, measurements and overflow count
 * that the context recorded. Those records pile up over a context's life, so tests that depend on
 * a count start each case with a new context. The expected numbers are small enough to be worked
 * out by hand from sizes, gaps and bounds.
 */
#include <gtest/gtest.h>

#include "layout_fake_ctx.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core::layout_stack_test {
namespace {

using test_support::FakeLayoutCtx;
using test_support::fixed;
using test_support::flexible;

constexpr LayoutHints kFillHeight{.fill_height = true};
constexpr LayoutHints kFillWidth{.fill_width = true};
constexpr LayoutHints kSpacer{.spacer = true};

// A fill child gets what the others and the gaps leave, and it is offered the full width too.
TEST(StackLayout, ColumnGivesFillChildTheLeftoverHeight) {
  FakeLayoutCtx ctx;
  const NodeId a = ctx.add(fixed(50, 30));
  const NodeId b = ctx.add(fixed(50, 40));
  const NodeId fill = ctx.add(flexible(50, 5), kFillHeight);
  const std::vector<NodeId> kids{a, b, fill};
  const StackLayout column(10, StackAlignment::kStart, false);

  // The fixed children and two gaps use 30 + 40 + 20 = 90 of 100, which leaves 10 for the fill
  // child. It starts at 30 + 10 + 40 + 10 = 90. It is 100 wide because it accepts the offered
  // width, while the fixed ones stay at 50.
  column.place(ctx, kids, {0, 0, 100, 100});
  EXPECT_EQ(ctx.placed(a), (Rect{0, 0, 50, 30}));
  EXPECT_EQ(ctx.placed(b), (Rect{0, 40, 50, 40}));
  EXPECT_EQ(ctx.placed(fill), (Rect{0, 90, 100, 10}));
  EXPECT_EQ(ctx.overflows, 0);
  // A fill child makes the column take the whole proposed height.
  EXPECT_EQ(column.measure(ctx, kids, {100, 100}), (Size{100, 100}));
}

TEST(StackLayout, LaterChildrenAbsorbAShortage) {
  FakeLayoutCtx ctx;
  const NodeId a = ctx.add(fixed(80, 10));
  const NodeId b = ctx.add(fixed(60, 10));
  const std::vector<NodeId> kids{a, b};
  // The first child keeps its 80 of the 100, so the second is offered the remaining 20 and shrinks
  // from 60 to fit. The first must be measured only once: its answer stands whatever follows.
  const std::vector<Size> sizes = distribute_along_axis(true, ctx, kids, 0, {100, 10});
  EXPECT_EQ(sizes, (std::vector<Size>{{80, 10}, {20, 10}}));
  EXPECT_EQ(ctx.measures.back().child, b);
  EXPECT_EQ(ctx.measures.back().proposal, (SizeProposal{20.0, 10.0}));
  EXPECT_EQ(ctx.measure_count(a), 1u);
}

TEST(StackLayout, SpacersShareTheFreeSpace) {
  FakeLayoutCtx ctx;
  const NodeId top = ctx.add(fixed(0, 0), kSpacer);
  const NodeId child = ctx.add(fixed(20, 40));
  const NodeId bottom = ctx.add(fixed(0, 0), kSpacer);
  const std::vector<NodeId> kids{top, child, bottom};
  const StackLayout column(0, StackAlignment::kStart, false);

  // The child leaves 100 - 40 = 60, split evenly into 30 above and 30 below, which centres it.
  // Spacers get no width.
  column.place(ctx, kids, {0, 0, 20, 100});
  EXPECT_EQ(ctx.placed(top), (Rect{0, 0, 0, 30}));
  EXPECT_EQ(ctx.placed(child), (Rect{0, 30, 20, 40}));
  EXPECT_EQ(ctx.placed(bottom), (Rect{0, 70, 0, 30}));
  EXPECT_EQ(ctx.measure_count(top), 0u) << "spacers are never measured";
  EXPECT_EQ(ctx.measure_count(bottom), 0u);
}

TEST(StackLayout, MeasureWithAndWithoutMainProposal) {
  FakeLayoutCtx ctx;
  const NodeId label = ctx.add(fixed(30, 10));
  const NodeId spacer = ctx.add(fixed(0, 0), kSpacer);
  const NodeId fill = ctx.add(flexible(25, 10), kFillWidth);
  // Ignores its proposal, so it cannot be squeezed below 30.
  const NodeId rigid = ctx.add([](SizeProposal) { return Size{30, 10}; });
  const StackLayout row(5, StackAlignment::kStart, true);
  // In the first case 30 + 0 + 25 plus two gaps of 5 makes 65, so a spacer of no length still
  // costs its gap. In the third, 30 + 5 = 35 wins over the proposed 20. A row without children is
  // 0 x 0 even when 200 x 200 is proposed.
  const struct {
    std::vector<NodeId> kids;
    SizeProposal proposal;
    Size expected;
  } cases[] = {
      // No main value: spacers count 0, fill children their natural size.
      {{label, spacer, fill}, {std::nullopt, std::nullopt}, {30 + 0 + 25 + 10, 10}},
      // A spacer stretches the row to the proposal...
      {{label, spacer}, {200.0, std::nullopt}, {200, 10}},
      // ...but never below its content.
      {{rigid, spacer}, {20.0, std::nullopt}, {30 + 5, 10}},
      // Without one the row measures its content.
      {{label}, {200.0, std::nullopt}, {30, 10}},
      {{}, {200.0, 200.0}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(row.measure(ctx, c.kids, c.proposal), c.expected) << c.kids.size();
  }
}

TEST(StackLayout, RemainingHeightChildIsMeasuredAgainstWhatIsLeft) {
  FakeLayoutCtx ctx;
  const NodeId header = ctx.add(fixed(10, 30));
  const NodeId body = ctx.add(flexible(10, 500), {.takes_remaining_height = true});
  const NodeId footer = ctx.add(fixed(10, 20));
  const std::vector<NodeId> kids{header, body, footer};
  // The body gets 200 - 30 - 20 - 2 * 5 = 140. The footer's height is taken off although it comes
  // after the body.
  EXPECT_EQ(distribute_along_axis(false, ctx, kids, 5, {10.0, 200.0}),
            (std::vector<Size>{{10, 30}, {10, 140}, {10, 20}}));
  // With no height proposed there is nothing to divide, so the body answers its natural 500.
  EXPECT_EQ(distribute_along_axis(false, ctx, kids, 5, {10.0, std::nullopt})[1], (Size{10, 500}));
}

TEST(StackLayout, CrossAlignment) {
  // The child is 20 x 10 in bounds of 100 x 50. A row centres it at (50 - 10) / 2 = 20 and ends it
  // at 50 - 10 = 40. A column has no use for baseline alignment and centres instead, at (100 - 20)
  // / 2 = 40.
  const struct {
    std::uint8_t alignment;
    bool horizontal;
    double expected;
  } cases[] = {
      {StackAlignment::kStart, true, 0},  {StackAlignment::kCenter, true, 20},
      {StackAlignment::kEnd, true, 40},   {StackAlignment::kBaseline, false, 40},
      {StackAlignment::kStart, false, 0}, {StackAlignment::kEnd, false, 80},
  };
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    const NodeId child = ctx.add(fixed(20, 10));
    const std::vector<NodeId> kids{child};
    StackLayout(0, c.alignment, c.horizontal).place(ctx, kids, {0, 0, 100, 50});
    const Rect r = *ctx.placed(child);
    EXPECT_EQ(c.horizontal ? r.y : r.x, c.expected) << int(c.alignment) << c.horizontal;
  }
}

TEST(StackLayout, RowAlignsBaselines) {
  FakeLayoutCtx ctx;
  const NodeId big = ctx.add({fixed(20, 20), {}, 16.0, {}});
  const NodeId small = ctx.add({fixed(20, 14), {}, 12.0, {}});
  const NodeId icon = ctx.add(fixed(20, 10));
  const std::vector<NodeId> kids{big, small, icon};
  const StackLayout row(0, StackAlignment::kBaseline, true);

  // The deepest baseline, 16, sets the line, so the small text moves down by 16 - 12 = 4. The icon
  // is centred in the full 30 of the bounds, at (30 - 10) / 2 = 10, and not in the 20 that the
  // text needs.
  row.place(ctx, kids, {0, 0, 60, 30});
  EXPECT_EQ(ctx.placed(big)->y, 0);
  EXPECT_EQ(ctx.placed(small)->y, 4);
  EXPECT_EQ(ctx.placed(icon)->y, 10) << "a child without a baseline is centred";
  // Ascent 16 plus the deepest descent (20 - 16 = 4, 14 - 12 = 2).
  EXPECT_EQ(row.measure(ctx, kids, {}).height, 20);
  EXPECT_EQ(row.baseline(ctx, kids, 60, 30), 16.0);
}

TEST(StackLayout, ColumnBaselineIsTheFirstChildWithOne) {
  FakeLayoutCtx ctx;
  const NodeId image = ctx.add(fixed(20, 30));
  const NodeId label = ctx.add({fixed(20, 14), {}, 11.0, {}});
  const std::vector<NodeId> kids{image, label};
  // The image has no baseline and is passed over, but its height and the gap still push the label
  // down, so the answer is 45. When no child has a baseline the column has none either.
  EXPECT_EQ(StackLayout(4, 0, false).baseline(ctx, kids, 20, 100), 30 + 4 + 11.0);
  const std::vector<NodeId> only_image{image};
  EXPECT_EQ(StackLayout(4, 0, false).baseline(ctx, only_image, 20, 100), std::nullopt);
}

TEST(StackLayout, TransparentChildrenAreFlattened) {
  FakeLayoutCtx ctx;
  const NodeId a = ctx.add(fixed(10, 10));
  const NodeId b = ctx.add(fixed(10, 10));
  const NodeId c = ctx.add(fixed(10, 10));
  // Transparent nodes are nested two deep here to show that flattening recurses. The sizes they
  // would answer, 99 x 99 for the empty one, must not show up anywhere.
  const NodeId inner = ctx.add({fixed(0, 0), {.transparent = true}, std::nullopt, {b}});
  const NodeId outer = ctx.add({fixed(0, 0), {.transparent = true}, std::nullopt, {inner, c}});
  const NodeId empty = ctx.add({fixed(99, 99), {.transparent = true}, std::nullopt, {}});
  const std::vector<NodeId> kids{a, outer, empty};

  EXPECT_EQ(flatten_children(ctx, kids), (std::vector<NodeId>{a, b, c}));
  const StackLayout row(5, 0, true);
  // Three children of 10 and two gaps of 5 give 40. Gaps are counted between the flattened
  // children, so the empty node adds none.
  EXPECT_EQ(row.measure(ctx, kids, {}), (Size{40, 10}));
  row.place(ctx, kids, {0, 0, 40, 10});
  EXPECT_EQ(ctx.placed(c), (Rect{30, 0, 10, 10}));
  EXPECT_FALSE(ctx.placed(outer));
  EXPECT_FALSE(ctx.placed(empty));
}

TEST(StackLayout, ReportsOverflowOnlyBeyondHalfAPixel) {
  // The content is 100 wide: at 99.6 it sticks out by 0.4 and is tolerated, at 99.4 by 0.6 and is
  // reported. Bounds of only 0.5 are not reported, however far the content goes past them.
  const struct {
    double width;
    int overflows;
  } cases[] = {{100, 0}, {99.6, 0}, {99.4, 1}, {0.5, 0}};
  for (const auto& c : cases) {
    FakeLayoutCtx ctx;
    // Refuses to shrink, so the content stays 100 wide.
    const NodeId wide = ctx.add([](SizeProposal) { return Size{100, 10}; });
    const std::vector<NodeId> kids{wide};
    StackLayout(0, 0, true).place(ctx, kids, {0, 0, c.width, 10});
    EXPECT_EQ(ctx.overflows, c.overflows) << c.width;
  }
}

}  // namespace
}  // namespace qor_core::layout_stack_test
