/*
 * Checks the wrapping decorators of a piece (padding, width limits, frame, overlay, fill,
 * background, corner radius and opacity) by the frames their nodes get and the calls the backend
 * records. A test builds a decorated label or probe, and modifiers hand out the node ids that the
 * fluent chain would otherwise hide. Sizes are mostly read under a parent that leaves a child at
 * its own size, so that a frame shows what the wrap chose and not what the window gave. The probe
 * tells which widths it was proposed, and the counting parent tells whether a change inside a wrap
 * reached it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/counting_layout.hpp"

namespace qor_pieces_test::layout_wraps_test {
namespace {

using qor_core::Rect;
using qor_core::Size;
using qor_pieces::Alignment;
using qor_pieces::FrameSpec;
using qor_pieces::NodeModifier;

class LayoutWraps : public PiecesTest {
 protected:
  // A parent that places its child at the child's own size, counting its measures. Each is a
  // row of one column under the window, which lays out its first child only.
  NodeId counted_parent() {
    // Each call makes a new counter, so the member counts for the parent made last.
    counter = std::make_shared<qor_testing::CountingLayout>(
        std::make_shared<const qor_core::FirstChildLayout>());
    return qor_core::add_layout_node(column(), counter, {}, 0);
  }
  NodeId column() {
    // Made on first use and then shared: a default NodeId marks it as not built yet, and several
    // pieces built in one test become rows of the same column.
    if (column_ == NodeId{}) {
      column_ =
          qor_pieces::detail::add_linear_node(root(), 0, qor_pieces::CrossAlignment::Start, false);
    }
    return column_;
  }
  NodeId column_;
  static std::shared_ptr<ProbeLayout> probe(Size size) {
    return std::make_shared<ProbeLayout>(size);
  }
  std::shared_ptr<qor_testing::CountingLayout> counter;
};

// Collects the decorated piece's own node.
NodeModifier keep(NodeId& out) {
  return NodeModifier([&out](NodeId n) { out = n; });
}

TEST_F(LayoutWraps, PaddingOfSpacingStepThreeIsSixteenOnEveryEdge) {
  NodeId label;
  const NodeId padding = TestLabel("padded")
                             .padding(qor_pieces::Spacing::Large)
                             .push_inner(keep(label))
                             .build(counted_parent());
  // The step adds 16 on both sides of the 100 by 20 label: 16 + 100 + 16 = 132 wide and 16 + 20 +
  // 16 = 52 high.
  EXPECT_EQ(frame(label), (Rect{16, 16, 100, 20}));
  EXPECT_EQ(frame(padding), (Rect{0, 0, 132, 52}));
}

TEST_F(LayoutWraps, MaximumWidthProposesItsLimitForAWideProposalAndForNone) {
  // Under a 500-wide frame the proposal is 500.
  auto bounded = probe({400, 10});
  // The order of the chain matters: the frame is outermost and proposes 500, and the limit inside
  // it passes only 300 on to the probe.
  Probe(bounded).max_width(300).frame(FrameSpec{500.0, std::nullopt}).build(column());
  frame(root());
  EXPECT_TRUE(bounded->was_proposed_width(300.0));
  EXPECT_FALSE(bounded->was_proposed_width(500.0));

  // A horizontal scroll area proposes no width.
  auto unbounded = probe({400, 10});
  NodeId node;
  qor_pieces::Scroll(Probe(unbounded).max_width(300).push_outer(keep(node)), std::nullopt,
                     qor_pieces::ScrollAxis::Horizontal)
      .build(column());
  frame(root());
  EXPECT_TRUE(unbounded->was_proposed_width(300.0));
  // The limit stands in for the missing proposal, so the child is asked for its size at 300 and
  // not at an open width.
  EXPECT_FALSE(unbounded->was_proposed_width(std::nullopt));
}

TEST_F(LayoutWraps, MinimumWidthWidensAChildAndAnEmptyWrap) {
  NodeId child;
  const NodeId wrap =
      Probe(probe({50, 10})).min_width(200).push_inner(keep(child)).build(counted_parent());
  // The probe asks for 50, the wrap raises that to 200, and the child is stretched to fill the
  // wrap. The height of 10 is not touched.
  EXPECT_EQ(frame(wrap), (Rect{0, 0, 200, 10}));
  EXPECT_EQ(frame(child), (Rect{0, 0, 200, 10}));

  // A null child is allowed: the wrap still claims its minimum width, and its height is 0.
  const NodeId empty = qor_pieces::MinWidthWrap(200, nullptr).build(counted_parent());
  EXPECT_EQ(frame(empty).width, 200);
  EXPECT_EQ(frame(empty).height, 0);
}

TEST_F(LayoutWraps, ABoundaryFrameKeepsItsSizeAndSparesItsAncestorsAMeasure) {
  NodeId inner;
  const NodeId framed = TestLabel("icon")
                            .frame(FrameSpec{132.0, 132.0, true})
                            .push_inner(keep(inner))
                            .build(counted_parent());
  EXPECT_EQ(frame(framed), (Rect{0, 0, 132, 132}));
  // Read after the first layout, so that the comparison below sees only the measures caused by the
  // label's change.
  const int measured = counter->measures;
  qor_core::remeasure_and_relayout(inner);
  EXPECT_EQ(counter->measures, measured);
  EXPECT_EQ(frame(framed), (Rect{0, 0, 132, 132}));
}

TEST_F(LayoutWraps, ALargerOverlayAtCentreSitsAtNegativeOffsetsAndLeavesTheSizeAlone) {
  NodeId overlay;
  const NodeId wrap =
      TestLabel("base")
          .overlay(Probe(probe({200, 100})).push_inner(keep(overlay)), Alignment::Center)
          .build(counted_parent());
  EXPECT_EQ(frame(wrap), (Rect{0, 0, 100, 20}));
  // The overlay is centred on the 100 by 20 base: (100 - 200) / 2 = -50 and (20 - 100) / 2 = -40.
  EXPECT_EQ(frame(overlay), (Rect{-50, -40, 200, 100}));
}

TEST_F(LayoutWraps, FillTakesTheProposedWidth) {
  NodeId probed;
  Probe(probe({40, 10}))
      .fill(true, false)
      .frame(FrameSpec{300.0, std::nullopt})
      .push_inner(keep(probed))
      .build(counted_parent());
  // The probe itself asks for 40, so the width is read from the node around it, which takes the
  // 300 the frame proposes.
  EXPECT_EQ(frame(*parent(probed)).width, 300);
}

TEST_F(LayoutWraps, ABackgroundProducerPushesOnlyChangedColours) {
  auto tone = qor_reactive::Signal<double>::create(0.5);
  auto mode = qor_reactive::Signal<int>::create(0);
  NodeId wrap;
  TestLabel("tinted")
      .background(qor_pieces::ColorSource::reactive([tone, mode] {
        // Read only to depend on it: setting mode runs the producer again with an unchanged
        // colour, which must send no update.
        mode.get();
        return qor_core::Color{tone.get(), 0, 0, 1};
      }))
      .push_outer(keep(wrap))
      .build(root());
  const std::string update = "update " + name(wrap) + " qor.container";
  EXPECT_EQ(calls_starting(update).size(), 1U) << "the run at creation applies once more";
  clear_calls();
  mode.set(1);
  settle();
  EXPECT_TRUE(calls_starting(update).empty()) << "the same colour again";
  tone.set(0.25);
  settle();
  EXPECT_EQ(calls_starting(update).size(), 1U);
}

TEST_F(LayoutWraps, CornerRadiusAndOpacityMakeContainerNodes) {
  NodeId wrap;
  TestLabel("soft").corner_radius(6).opacity(0.5).push_outer(keep(wrap)).build(root());
  EXPECT_EQ(calls_starting("opacity " + name(wrap)), (Calls{"opacity " + name(wrap) + " 0.5"}));
  EXPECT_EQ(calls_starting("create ").size(), 3U) << "two containers and the label";
}

}  // namespace
}  // namespace qor_pieces_test::layout_wraps_test
