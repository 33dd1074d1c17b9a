/*
 * Runs drawing closures through a canvas and compares how often they ran with what the backend was
 * sent. A drawing runs once in the build at size 0 by 0, then again for a size report or a change
 * of a signal it read, as long as its owner lives. Its items go to the backend only when they
 * differ from the last ones sent, so runs and sends are counted apart: runs by the closures, sends
 * by the recorded calls. Signal changes need `settle` before their effect can be seen. The
 * progress ring supplies drawings whose items can be written out exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_pieces/canvas/canvas.hpp"
#include "qor_pieces/canvas/progress_ring.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::canvas_test {
namespace {

using qor_core::CanvasItem;
using qor_core::Color;
using qor_core::TreeEvent;
using qor_pieces::Canvas;
using qor_pieces::DrawContext;

// The ring's stroke written out: an arc from the top, 2 wide, no dashes, miter limit 10.
CanvasItem ring_stroke(double sweep, double x, double y, double width, double height, Color color) {
  qor_core::StrokeStyle style;
  style.dashes = {};
  style.line_width = 2.0;
  style.miter_limit = 10.0;
  style.dash_offset = 0.0;
  style.cap = qor_core::LineCap::Butt;
  style.join = qor_core::LineJoin::Miter;
  // The rectangle is expected to be inset already: 1 on each side, half the line width, so the
  // stroke stays within the drawing. A 20 by 10 drawing is therefore passed as 1, 1, 18, 8.
  return qor_core::canvas::Stroke{qor_core::shape::Arc{-90.0, sweep, x, y, width, height}, style,
                                  qor_core::paint::Solid{color}};
}

// Written out here rather than taken from the library, so a change of the ring's default colour
// makes these tests fail.
const Color kAccent{0.0392156862745098, 0.5176470588235295, 1.0, 1.0};

class CanvasPiece : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    script().widget_size = {20, 20};
  }
  // The drawings handed to the backend for `node`.
  Calls drawings(NodeId node) const { return calls_starting("canvas " + name(node) + " "); }
  void report_size(NodeId node, double width, double height) {
    // Sends the event straight to the node, without a layout, so a test can repeat a size or
    // report one the layout would not give. The `settle` after it means the drawing has already
    // rerun when this returns.
    qor_core::dispatch_event(node.bits(), TreeEvent{TreeEvent::Resized{width, height}});
    settle();
  }
};

TEST_F(CanvasPiece, ACanvasThatDrawsNothingSendsOneEmptyListAfterTheBuildAndNothingLater) {
  int runs = 0;
  const NodeId canvas = Canvas([&runs](DrawContext&) { ++runs; }).build(root());
  // The whole call log is compared, which fixes the order: the drawing is sent after the node is
  // created and attached. An empty drawing is sent this once as well.
  EXPECT_EQ(calls(), (Calls{"create " + name(canvas) + " qor.canvas",
                            "attach " + name(canvas) + " under 1v1 at 0",
                            "canvas " + name(canvas) + " 0 items 0 0"}));
  const qor_core::Rect placed = frame(canvas);
  settle();
  report_size(canvas, placed.width, placed.height);
  EXPECT_EQ(runs, 3);  // the build, the layout's size report, the repeated report
  // Three runs but one send: the later drawings are just as empty as the first, and the new size
  // alone does not cause another send.
  EXPECT_EQ(drawings(canvas), Calls{"canvas " + name(canvas) + " 0 items 0 0"});
}

TEST_F(CanvasPiece, DrawsAtItsFrameSizeAndResendsOnlyAChangedDrawing) {
  auto fraction = qor_reactive::Signal<double>::create(1.2);
  std::vector<DrawContext> seen;
  // The signal is captured by value and `seen` by reference. The context is copied after the ring
  // is drawn, so each entry holds the finished items along with the size they were drawn for.
  const NodeId canvas = Canvas([&, fraction](DrawContext& ctx) {
                          qor_pieces::draw_progress_ring(ctx, fraction.get(), std::nullopt);
                          seen.push_back(ctx);
                        }).build(root());
  ASSERT_EQ(seen.size(), 1U);
  // The fraction 1.2 clamps to 1, a sweep of 360. The size is still 0 by 0, and 0 less 2 is held
  // at 0 instead of going negative.
  EXPECT_EQ(seen[0].ops, (std::vector<CanvasItem>{ring_stroke(360, 1, 1, 0, 0, kAccent)}));

  const qor_core::Rect placed = frame(canvas);
  settle();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[1].width, placed.width);
  EXPECT_EQ(seen[1].height, placed.height);
  EXPECT_EQ(seen[1].ops, (std::vector<CanvasItem>{ring_stroke(360, 1, 1, placed.width - 2,
                                                              placed.height - 2, kAccent)}));
  const std::string sized = "canvas " + name(canvas) + " 1 items " +
                            qor::display_f64(placed.width) + " " + qor::display_f64(placed.height);
  EXPECT_EQ(drawings(canvas), (Calls{"canvas " + name(canvas) + " 1 items 0 0", sized}));

  // The same size again, and fractions that clamp to the same full circle: nothing is sent.
  clear_calls();
  report_size(canvas, placed.width, placed.height);
  fraction.set(1.5);
  settle();
  fraction.set(3.0);
  settle();
  // Two runs came before, then one for the repeated size and one for each of the two fractions.
  // The closure did run each time; only the sending was skipped.
  EXPECT_EQ(seen.size(), 5U);
  EXPECT_EQ(drawings(canvas), Calls{});
}

TEST_F(CanvasPiece, TheRingStrokesOneArcFromTheTopOverItsClampedFraction) {
  const Color own{0.2, 0.4, 0.6, 0.8};
  // A sweep is the clamped fraction times 360, and the arc is the size less 2: 0.25 at 20 by 10
  // gives 90 degrees over 18 by 8. NaN and an absent fraction both give an empty arc, and a width
  // of 1.5 gives 0, not -0.5.
  struct Case {
    std::optional<double> fraction;
    std::optional<Color> color;
    double width, height;
    CanvasItem expected;
  } const cases[] = {
      {0.25, std::nullopt, 20, 10, ring_stroke(90, 1, 1, 18, 8, kAccent)},
      {1.5, own, 20, 20, ring_stroke(360, 1, 1, 18, 18, own)},
      {-0.2, std::nullopt, 20, 20, ring_stroke(0, 1, 1, 18, 18, kAccent)},
      {std::nan(""), std::nullopt, 20, 20, ring_stroke(0, 1, 1, 18, 18, kAccent)},
      {std::nullopt, std::nullopt, 20, 20, ring_stroke(0, 1, 1, 18, 18, kAccent)},
      {1.0, std::nullopt, 1.5, 0, ring_stroke(360, 1, 1, 0, 0, kAccent)},
  };
  for (const Case& c : cases) {
    DrawContext ctx{c.width, c.height, {}};
    qor_pieces::draw_progress_ring(ctx, c.fraction, c.color);
    // The -9 only labels the case without a fraction in a failure message; no case uses it as a
    // real value.
    EXPECT_EQ(ctx.ops, std::vector<CanvasItem>{c.expected}) << c.fraction.value_or(-9);
  }
  EXPECT_EQ(qor_pieces::kRingAccent, kAccent);
}

TEST_F(CanvasPiece, AFramedRingRedrawsAtTheFramedSize) {
  std::vector<DrawContext> seen;
  NodeId canvas;
  // The modifier pushed innermost notes the canvas's own node, since the checks need that node and
  // not whatever the framed piece answers from `build`.
  Canvas([&seen](DrawContext& ctx) {
    qor_pieces::draw_progress_ring(ctx, 0.5, std::nullopt);
    seen.push_back(ctx);
  })
      .frame(qor_pieces::FrameSpec{30.0, 30.0})
      .push_inner(qor_pieces::NodeModifier([&canvas](NodeId node) { canvas = node; }))
      .build(root());
  // Called for the layout it brings about; the rectangle itself is not needed.
  frame(canvas);
  settle();
  ASSERT_FALSE(seen.empty());
  // Half of the circle is a sweep of 180, and the framed 30 by 30 less 2 gives 28 by 28.
  EXPECT_EQ(seen.back().ops, std::vector<CanvasItem>{ring_stroke(180, 1, 1, 28, 28, kAccent)});
  EXPECT_EQ(drawings(canvas).back(), "canvas " + name(canvas) + " 1 items 30 30");
}

TEST_F(CanvasPiece, ASignalTheDrawingReadsRedrawsIt) {
  auto fraction = qor_reactive::Signal<double>::create(0.0);
  const NodeId canvas = Canvas([fraction](DrawContext& ctx) {
                          qor_pieces::draw_progress_ring(ctx, fraction.get(), std::nullopt);
                        }).build(root());
  clear_calls();
  fraction.set(0.5);
  settle();
  fraction.set(-1.0);  // clamps to the empty arc it drew first, but differs from the last sent
  settle();
  // The two lines look alike because the log shows only the item count and the size, not the
  // sweep: the first stands for 180 degrees, the second for 0. The size is 0 by 0 as no size was
  // ever reported.
  EXPECT_EQ(drawings(canvas), (Calls{"canvas " + name(canvas) + " 1 items 0 0",
                                     "canvas " + name(canvas) + " 1 items 0 0"}));
}

TEST_F(CanvasPiece, ARingWithoutANumberForItsFractionDrawsTheEmptyArcOnce) {
  // A NaN sweep would differ from itself and be sent again on every run.
  const NodeId canvas = Canvas([](DrawContext& ctx) {
                          qor_pieces::draw_progress_ring(ctx, std::nan(""), std::nullopt);
                        }).build(root());
  // With the build this makes four runs of the same drawing, of which only the first may be sent.
  for (int i = 0; i < 3; ++i) report_size(canvas, 0, 0);
  EXPECT_EQ(drawings(canvas), Calls{"canvas " + name(canvas) + " 1 items 0 0"});
}

TEST_F(CanvasPiece, AfterItsOwnerIsDisposedASizeReportDoesNothing) {
  int runs = 0;
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  const NodeId canvas = qor_reactive::with_owner(
      owner, [&] { return Canvas([&runs](DrawContext&) { ++runs; }).build(root()); });
  // Ends what the build registered under this owner, but the test does not remove the node, so the
  // size report below is still addressed to it.
  qor_reactive::dispose_owner(owner);
  clear_calls();
  report_size(canvas, 40, 40);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(drawings(canvas), Calls{});
}

}  // namespace
}  // namespace qor_pieces_test::canvas_test
