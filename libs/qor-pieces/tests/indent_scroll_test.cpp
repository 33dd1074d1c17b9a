/*
 * Checks the indent, which insets its child by a level times a step, and the scroll piece, which
 * carries out requests written to a signal. Indent tests build a label under a frame of known
 * width and compare rectangles; the level sits in a shared cell that is read at layout, so
 * changing it calls for a new layout and not a rebuild. Scroll tests write a target, let the
 * effects run and look at the backend's scroll calls. A request passes through two stages: the
 * effect posts the scroll and clears the request, and the posted scroll runs later, while
 * settling.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pieces_test_support.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/structure/indent.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::indent_scroll_test {
namespace {

using qor_core::Rect;
using qor_core::ScrollTarget;
using qor_pieces::Indent;
using qor_pieces::NodeModifier;
using qor_pieces::Scroll;
using qor_pieces::ScrollRequest;

class IndentPiece : public PiecesTest {
 protected:
  // An indent of a label at `level` × 16, in a frame `width` wide; answers the label's node.
  NodeId indented(const qor_pieces::IndentLevel& level, double width) {
    // Written by the modifier while the build below runs, so it is set by the time it is returned.
    NodeId label;
    Indent(level, TestLabel("row").push_inner(NodeModifier([&](NodeId n) { label = n; })), 16.0)
        .frame(qor_pieces::FrameSpec{width, 20.0})
        .build(holder());
    return label;
  }
  // Places its child at the child's size; the window lays out only its first child.
  NodeId holder() {
    return qor_core::add_layout_node(root(), std::make_shared<const qor_core::FirstChildLayout>(),
                                     {}, 0);
  }
};

// Three levels of 16 make 48, which leaves 300 - 48 = 252 for the child.
TEST_F(IndentPiece, ThreeLevelsOfSixteenInsetTheChildByFortyEight) {
  const NodeId label = indented(qor_pieces::make_indent_level(3), 300);
  EXPECT_EQ(frame(label), (Rect{48, 0, 252, 20}));
  // Measured alone, the indent is its inset wider than the label.
  NodeId indent;
  // The label's parent is the indent, the indent's parent is the frame, and above that is the
  // holder.
  const NodeId framed = *parent(*parent(label));
  const NodeId holder_node = *parent(framed);
  // The holder lays out only its first child, so the framed indent must go before another is
  // measured there.
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(framed); });
  Indent(qor_pieces::make_indent_level(3), TestLabel("x"), 16.0)
      .push_outer(NodeModifier([&](NodeId n) { indent = n; }))
      .build(holder_node);
  // The label alone is 100 wide, and the inset of 48 comes on top.
  EXPECT_EQ(frame(indent), (Rect{0, 0, 148, 20}));
}

// The inset would be 48 but is limited to the frame's 30. The child then starts at the edge with a
// width of 0, never a negative one.
TEST_F(IndentPiece, AFrameNarrowerThanTheInsetPutsTheChildAtItsEdge) {
  const NodeId label = indented(qor_pieces::make_indent_level(3), 30);
  EXPECT_EQ(frame(label), (Rect{30, 0, 0, 20}));
}

TEST_F(IndentPiece, ANewLevelMovesTheChildAtTheNextLayoutWithoutARebuild) {
  const qor_pieces::IndentLevel level = qor_pieces::make_indent_level(1);
  const NodeId label = indented(level, 300);
  EXPECT_EQ(frame(label).x, 16);
  clear_calls();
  *level->borrow_mut() = 2;
  // The cell is not a signal, so writing to it triggers nothing; the indent has to be measured
  // again by hand.
  qor_core::remeasure_and_relayout(*parent(label));
  EXPECT_EQ(frame(label).x, 32);
  EXPECT_TRUE(calls_starting("create ").empty());
}

TEST_F(IndentPiece, RightToLeftTextPutsTheInsetOnTheRight) {
  qor_core::set_layout_direction(true);
  const NodeId label = indented(qor_pieces::make_indent_level(1), 300);
  // The width is 300 - 16 = 284 as in the other direction, but the child stays at 0 and the free
  // space falls on the right.
  EXPECT_EQ(frame(label), (Rect{0, 0, 284, 20}));
  // The direction is not part of this test's tree, so it is put back for the tests that follow.
  qor_core::set_layout_direction(false);
}

// The request handed to the scroll piece and the one kept here share a signal, so a test can write
// after the build and read back whether the request was cleared.
class ScrollPiece : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    request = ScrollRequest::from_signal(
        qor_reactive::Signal<std::optional<ScrollTarget>>::create(std::nullopt));
  }
  NodeId build_scroll() { return Scroll(TestLabel("content"), request).build(root()); }
  Calls scrolls() const { return calls_starting("scroll "); }
  ScrollRequest request;
};

TEST_F(ScrollPiece, ARequestHeldAtBuildDoesNotScroll) {
  request.set(ScrollTarget{ScrollTarget::Bottom{}});
  const NodeId scroll = build_scroll();
  settle();
  EXPECT_TRUE(scrolls().empty());
  EXPECT_TRUE(request.get_untracked().has_value()) << "left as it was";
  // Emptied first, so that the write after it is a new request and not a repeat of the one held at
  // the build.
  request.set(std::nullopt);
  settle();
  request.set(ScrollTarget{ScrollTarget::Bottom{}});
  settle();
  EXPECT_EQ(scrolls().size(), 1U);
  // Finding the text at position 0 makes this a test of the line's beginning; the rest of the line
  // is left open.
  EXPECT_EQ(scrolls()[0].rfind("scroll " + name(scroll) + " ", 0), 0U);
}

TEST_F(ScrollPiece, AnOffsetPostsOneScrollAndClearsTheRequestAtOnce) {
  const NodeId scroll = build_scroll();
  request.set(ScrollTarget{ScrollTarget::Offset{0, 240}});
  // Only the drain: the effect has posted the scroll but it has not run yet.
  qor_reactive::drain_effects();
  EXPECT_FALSE(request.get_untracked().has_value());
  EXPECT_TRUE(scrolls().empty());
  // Runs the scroll that the effect had only posted.
  settle();
  ASSERT_EQ(scrolls().size(), 1U);
  EXPECT_EQ(scrolls()[0].rfind("scroll " + name(scroll) + " 0 240", 0), 0U) << scrolls()[0];
}

// The effect runs once for both writes, so they merge into one scroll. As that run clears the
// request, writing the same target again afterwards counts as new.
TEST_F(ScrollPiece, TwoWritesBeforeTheDrainScrollOnceAndWritesAfterItScrollAgain) {
  build_scroll();
  request.set(ScrollTarget{ScrollTarget::Bottom{}});
  request.set(ScrollTarget{ScrollTarget::Bottom{}});
  settle();
  EXPECT_EQ(scrolls().size(), 1U);
  request.set(ScrollTarget{ScrollTarget::Bottom{}});
  settle();
  EXPECT_EQ(scrolls().size(), 2U);
}

TEST_F(ScrollPiece, AHorizontalScrollFillsItsSpaceAndLetsItsContentBeWider) {
  NodeId content;
  const NodeId scroll = Scroll(TestLabel("wide")
                                   .frame(qor_pieces::FrameSpec{1000.0, 20.0})
                                   .push_outer(NodeModifier([&](NodeId n) { content = n; })),
                               std::nullopt, qor_pieces::ScrollAxis::Horizontal)
                            .build(root());
  // The scroll takes the window's 800 by 600, while its content keeps 1000 along the scrolling
  // axis.
  EXPECT_EQ(frame(scroll), (Rect{0, 0, 800, 600}));
  EXPECT_EQ(frame(content).width, 1000);
}

// A target that cannot be found is still used up: the request is cleared, so it does not wait for
// an element that may appear later.
TEST_F(ScrollPiece, AnUnknownElementScrollsNothing) {
  build_scroll();
  request.set(ScrollTarget{ScrollTarget::Element{"nowhere"}});
  settle();
  EXPECT_TRUE(scrolls().empty());
  EXPECT_FALSE(request.get_untracked().has_value());
}

}  // namespace
}  // namespace qor_pieces_test::indent_scroll_test
