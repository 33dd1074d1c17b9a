// Every layout against sizes a caller or a child should never produce: the answers and the frames
// stay finite and non-negative, and nothing undefined happens on the way (run under UBSan).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout/cell_layouts.hpp"
#include "layout/window_layouts.hpp"
#include "layout_fake_ctx.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/wrap_layouts.hpp"

namespace qor_core::layout_hostile_test {
namespace {

using test_support::FakeLayoutCtx;

// The three extremes that the tests below feed in as parameters, proposals, bounds and child
// answers.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

using NavLayoutForTest = test_support::WithTrivialMeasure<NavSplitLayout>;

// Every call builds new layouts, so nothing one round leaves in a layout reaches the next. The
// value v goes into the numeric parameters a constructor takes. Layouts without such a parameter
// are listed too, because their bounds, proposals and children are still hostile. The name is
// there for the failure message.
std::vector<std::pair<const char*, SharedLayout>> every_layout(double v) {
  return {
      {"row", std::make_shared<StackLayout>(v, StackAlignment::kBaseline, true)},
      {"column", std::make_shared<StackLayout>(v, StackAlignment::kCenter, false)},
      {"flow", std::make_shared<FlowLayout>(v, v, 1, false)},
      {"grid", std::make_shared<FlowLayout>(v, v, 2, true)},
      {"scroll", std::make_shared<ScrollLayout>(Orientation::Vertical)},
      {"scroll across", std::make_shared<ScrollLayout>(Orientation::Horizontal)},
      {"overlay", std::make_shared<OverlayLayout>(false, 8)},
      {"padding", std::make_shared<PaddingLayout>(v, v, v, v)},
      {"fill", std::make_shared<FillLayout>(true, true)},
      {"max width", std::make_shared<MaxWidthLayout>(v)},
      {"min width", std::make_shared<MinWidthLayout>(v)},
      {"frame", std::make_shared<FrameLayout>(v, v)},
      {"aspect", std::make_shared<AspectRatioLayout>(v)},
      {"first child", std::make_shared<FirstChildLayout>()},
      {"full child", std::make_shared<FullChildLayout>()},
      {"leaf", std::make_shared<LeafLayout>()},
      {"list cell", std::make_shared<ListCellLayout>(ListCellInsets{v, v, v, v, v})},
      {"tree cell", std::make_shared<TreeCellLayout>()},
      {"proposal", std::make_shared<ProposalLayout>()},
      {"sheet", std::make_shared<SheetLayout>(true)},
      {"nav split", std::make_shared<NavLayoutForTest>(NavLayoutState{
                        .explicit_sizes = std::make_shared<qor::BorrowCell<ExplicitSizes>>(),
                        .mode = std::make_shared<qor::BorrowCell<NavPresentation>>(NavPresentation::SideBySide),
                        .sidebar = std::make_shared<qor::BorrowCell<std::optional<NodeId>>>(),
                        .inspector = std::make_shared<qor::BorrowCell<std::optional<NodeId>>>(),
                        .inspector_shown = std::make_shared<qor::BorrowCell<bool>>(true),
                        .inspector_width = v})},
  };
}

// A NaN fails isfinite before the comparison is reached. Negative zero passes, as it compares
// equal to zero.
bool finite_extent_ok(double v) { return std::isfinite(v) && v >= 0.0; }

TEST(LayoutHostileSizes, AnswersAndFramesStayFinite) {
  const double values[] = {kNan, kInf, -kInf, -5.0, 0.0, 1e-300, 1e308, kMax, -kMax};
  // Children that answer a hostile size to every proposal.
  const Size child_sizes[] = {{kNan, kNan}, {kInf, kInf}, {-10, -10}, {kMax, kMax}, {50, 20}};
  // Nine values, five child answers and 21 layouts give 945 rounds. The 50 x 20 child is the
  // ordinary one: with it, a failure points at v and not at the child.
  for (const double v : values) {
    for (const Size child : child_sizes) {
      for (const auto& [name, layout] : every_layout(v)) {
        FakeLayoutCtx ctx;
        ctx.native_size = child;
        ctx.scrollbar = v;
        std::vector<NodeId> kids;
        for (int i = 0; i < 3; ++i) {
          // The three children take different routes through a stack: the first has no hints, the
          // second fills the width and the third takes the remaining height. The value v is their
          // baseline as well, so baseline alignment gets hostile input too.
          kids.push_back(ctx.add({[child](SizeProposal) { return child; },
                                  {.fill_width = i == 1, .takes_remaining_height = i == 2},
                                  v,
                                  {}}));
        }
        // Both lengths, width only, height only and neither, since an absent length takes another
        // branch than a hostile one.
        const SizeProposal proposals[] = {{v, v}, {v, std::nullopt}, {std::nullopt, v}, {}};
        for (const SizeProposal& p : proposals) {
          const Size s = layout->measure(ctx, kids, p);
          EXPECT_TRUE(finite_extent_ok(s.width) && finite_extent_ok(s.height))
              << name << " v=" << v << " child=" << child << " -> " << s;
        }
        // Hostile bounds first, then ordinary ones, where only the children and parameters can
        // still spoil a frame. Both calls record into the same context, so the loop below checks
        // their frames together.
        layout->place(ctx, kids, {0, 0, v, v});
        layout->place(ctx, kids, {0, 0, 100, 100});
        for (const auto& placement : ctx.placements) {
          const Rect& r = placement.rect;
          // A position may be negative, but a width or height may not.
          EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && finite_extent_ok(r.width) &&
                      finite_extent_ok(r.height))
              << name << " v=" << v << " child=" << child << " -> " << r;
        }
        // Stays empty for a layout that never reports a content size. The context keeps just the
        // last reported one.
        if (ctx.content_size) {
          EXPECT_TRUE(finite_extent_ok(ctx.content_size->width) &&
                      finite_extent_ok(ctx.content_size->height))
              << name;
        }
        // The answer is dropped on purpose: this call only has to finish without undefined
        // behaviour.
        layout->baseline(ctx, kids, v, v);
      }
    }
  }
}

// Here each input is finite and only the sums overflow, so the answer is capped at the largest
// double instead of turning infinite.
TEST(LayoutHostileSizes, FiniteInputsThatOverflowAreCapped) {
  FakeLayoutCtx ctx;
  std::vector<NodeId> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(ctx.add(test_support::fixed(kMax, kMax)));
  // Three children of the largest width sum to infinity.
  EXPECT_EQ(StackLayout(0, 0, true).measure(ctx, kids, {}), (Size{kMax, kMax}));
  // The child's width plus left and right padding is three times the largest double, which
  // overflows to infinity before the cap.
  EXPECT_EQ(PaddingLayout(kMax, kMax, kMax, kMax).measure(ctx, kids, {}), (Size{kMax, kMax}));
  // One field for each rule: NaN becomes 0, negative infinity the lowest finite position, positive
  // infinity the largest width, and a negative height 0.
  EXPECT_EQ(finite_rect({kNan, -kInf, kInf, -1}), (Rect{0, -kMax, kMax, 0}));
}

}  // namespace
}  // namespace qor_core::layout_hostile_test
