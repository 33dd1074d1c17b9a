/*
 * Checks how a decorated piece is put together and which node its modifiers receive. Wraps nest
 * outwards in the order they are appended; inner modifiers get the node of the piece that was
 * decorated, outer modifiers the node that build returns. Tests capture those nodes through
 * record_into and then compare parents, frames, handlers or the log of backend calls. Further
 * cases use wraps that add no node, replace the piece or panic, where modifiers that did not run
 * still have to be released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces_test::decorated_test {
namespace {

using qor_core::AnyPiece;
using qor_pieces::NodeModifier;
using qor_pieces::WrapFn;

class Decorated : public PiecesTest {};

// A modifier that appends the node it gets to `seen`.
NodeModifier record_into(std::vector<NodeId>& seen) {
  // The vector is held by reference, so it has to outlive the piece that carries the modifier.
  return NodeModifier([&seen](NodeId node) { seen.push_back(node); });
}

// A wrap with no node of its own: builds the enclosed piece where it is and answers its node.
class PassThrough final : public qor_core::PieceBase {
 public:
  explicit PassThrough(AnyPiece enclosed) : enclosed_(std::move(enclosed)) {}
  // Building uses the wrap up: the enclosed piece is moved out, so a second build would hand on a
  // moved-from piece. Returning the inner node unchanged is what makes the inner and outer node
  // the same in the test that uses this wrap.
  NodeId build(NodeId parent) && override {
    return qor_core::build_any(std::move(enclosed_), parent);
  }

 private:
  AnyPiece enclosed_;
};

// From the root down the expected chain is fill, padding, label. Padding was appended first and so
// sits next to the label, and fill goes around it. The two recorders are added after the wraps,
// yet one sees the label and the other the fill node.
TEST_F(Decorated, PaddingThenFillThenIdNestsFillOutermostAndNamesTheLabel) {
  const NodeId n = root();
  std::vector<NodeId> inner_seen;
  std::vector<NodeId> outer_seen;
  const NodeId f = TestLabel("hello")
                       .padding(8.0)
                       .fill(true, false)
                       .id(qor_core::ElementId{"greeting"})
                       .push_inner(record_into(inner_seen))
                       .push_outer(record_into(outer_seen))
                       .build(n);
  // Guards the index below: if the inner modifier had not run, inner_seen[0] would read past the
  // end of an empty vector.
  ASSERT_EQ(inner_seen.size(), 1U);
  const NodeId label = inner_seen[0];
  const std::optional<NodeId> padding = parent(label);
  ASSERT_TRUE(padding.has_value());
  EXPECT_EQ(parent(*padding), f) << "the fill node holds the padding node";
  EXPECT_EQ(parent(f), n);
  EXPECT_EQ(outer_seen, std::vector<NodeId>{f});
  // The id was appended after both wraps, but it belongs to the label's node and not to the
  // outermost one.
  EXPECT_EQ(qor_core::with_tree(
                [&](qor_core::Tree& t) { return qor_core::TreeElementIds(t).element_id(label); }),
            std::optional<std::string>("greeting"));
  // The id reaches the label's widget when the label exists, right after its creation.
  const std::size_t created = index_of("create " + name(label) + " qor.label");
  const std::size_t named = index_of("accessibility " + name(label));
  EXPECT_LT(created, named);
  // Ties the index to a call that was really logged; the comparison above alone would also accept
  // an index past the end.
  EXPECT_LT(named, calls().size());
}

// The same two wraps as in the test before, appended the other way round: now the label's parent
// is the fill node and build returns the padding node.
TEST_F(Decorated, FillThenPaddingPutsThePaddingOutside) {
  const qor_core::Size label_size{100, 20};
  std::vector<NodeId> inner_seen;
  const NodeId outer = TestLabel("x")
                           .fill(true, true)
                           .padding(10.0)
                           .push_inner(record_into(inner_seen))
                           .build(root());
  ASSERT_EQ(inner_seen.size(), 1U);
  const NodeId fill = *parent(inner_seen[0]);
  EXPECT_EQ(parent(fill), outer);
  // The padding node insets the fill node by 10 on each side of the window's width.
  const qor_core::Rect fill_frame = frame(fill);
  // The frame's origin is the padding itself: 10 from the left and 10 from the top.
  EXPECT_EQ(fill_frame.x, 10);
  EXPECT_EQ(fill_frame.y, 10);
  // Only a lower bound, since a fill may stretch the node beyond the 100 of label_size.
  EXPECT_GE(fill_frame.width, label_size.width);
}

TEST_F(Decorated, WithoutWrapsTheLabelIsBuiltDirectlyAndOuterModifiersSeeIt) {
  std::vector<NodeId> inner_seen;
  std::vector<NodeId> outer_seen;
  // decorate starts with an empty wrap list, so the label's own node is the innermost and the
  // outermost at once.
  const NodeId built = qor_pieces::decorate(TestLabel("plain"))
                           .push_inner(record_into(inner_seen))
                           .push_outer(record_into(outer_seen))
                           .build(root());
  EXPECT_EQ(inner_seen, std::vector<NodeId>{built});
  EXPECT_EQ(outer_seen, std::vector<NodeId>{built});
  EXPECT_EQ(parent(built), root());
}

// The accessibility wrap sets its record on the node it encloses, so its place in the wrap list
// decides which node gets it: after a fill the fill node, before it the label.
TEST_F(Decorated, TheFirstWrapAppendedIsInnermost) {
  // A node without an accessibility record falls back to a default AccessibilityInfo, so it can be
  // compared like the others instead of ending in an empty optional.
  auto selected = [](NodeId node) {
    return qor_core::with_tree([&](qor_core::Tree& t) {
      return qor_core::TreeAccessibility(t)
          .accessibility(node)
          .value_or(qor_core::AccessibilityInfo{})
          .selected;
    });
  };
  auto checked = [] {
    qor_pieces::AccessibilitySpec spec;
    // The tree is expected to report a true state as SelectedState::Selected.
    spec.state = qor_pieces::Source<bool>(true);
    return spec;
  };
  for (bool fill_first : {true, false}) {
    SCOPED_TRACE(fill_first);
    std::vector<NodeId> inner_seen;
    std::vector<NodeId> outer_seen;
    // Here the recorders are added before the wraps. That does not change what they see: the inner
    // one still gets the label, the outer one the node around everything.
    auto label =
        TestLabel("row").push_inner(record_into(inner_seen)).push_outer(record_into(outer_seen));
    const NodeId outer =
        fill_first ? std::move(label).fill(true, false).accessibility(checked()).build(root())
                   : std::move(label).accessibility(checked()).fill(true, false).build(root());
    ASSERT_EQ(inner_seen.size(), 1U);
    const NodeId fill = *parent(inner_seen[0]);
    EXPECT_EQ(fill, outer) << "the accessibility wrap makes no node of its own";
    EXPECT_EQ(outer_seen, std::vector<NodeId>{outer});
    using qor_core::SelectedState;
    // With fill first, the accessibility wrap encloses the fill node, which is then Selected while
    // the label stays Unset. With accessibility first it encloses the label, and the two values
    // swap.
    EXPECT_EQ(selected(fill), fill_first ? SelectedState::Selected : SelectedState::Unset);
    EXPECT_EQ(selected(inner_seen[0]), fill_first ? SelectedState::Unset : SelectedState::Selected);
  }
}

TEST_F(Decorated, TheLinkLetsAnEventOnTheLabelReachAHandlerOnTheOutermostWrap) {
  // An overlay's container has a widget and two children, so only the link leads past it.
  std::vector<NodeId> inner_seen;
  // The tap gesture is enabled from an outer modifier, so only the overlay's container has it and
  // the label has none of its own.
  const NodeId outer =
      TestLabel("under")
          .overlay(TestLabel("over"), qor_pieces::Alignment::Center)
          .push_inner(record_into(inner_seen))
          .push_outer(NodeModifier([](NodeId n) {
            qor_core::with_tree([&](qor_core::Tree& tree) {
              qor_core::TreeHandlers(tree).enable_gestures(n, qor_core::GestureKind::Tap);
            });
          }))
          .build(root());
  ASSERT_EQ(inner_seen.size(), 1U);
  // The lookup starts at the label and has to climb to the container to find a listener.
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeHandlers(t).listener_for(inner_seen[0],
                                                            qor_core::GestureKind::Tap);
            }),
            std::optional<NodeId>(outer));
}

// The label's node is also what build returns, so a link from the inner to the outer node would
// point back at its start. Following it would never leave the node, which is why the tree has to
// disregard it.
TEST_F(Decorated, AWrapWithoutANodeLinksTheLabelToItselfWhichTheTreeIgnores) {
  std::vector<NodeId> inner_seen;
  std::vector<NodeId> outer_seen;
  const NodeId built = TestLabel("same")
                           .push_wrap(WrapFn([](AnyPiece p) -> AnyPiece {
                             return std::make_unique<PassThrough>(std::move(p));
                           }))
                           .push_inner(record_into(inner_seen))
                           .push_outer(record_into(outer_seen))
                           .build(root());
  EXPECT_EQ(inner_seen, std::vector<NodeId>{built});
  EXPECT_EQ(outer_seen, std::vector<NodeId>{built});
  // No gesture is enabled on the node or above it, so the lookup has to end with no listener
  // instead of circling on the link.
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeHandlers(t).listener_for(built, qor_core::GestureKind::Tap);
            }),
            std::nullopt);
}

// The wrap lets the piece it is given go and answers another label. The decorated piece is then
// never built, so there is no inner node to hand out, while the outer modifier still runs on the
// replacement's node.
TEST_F(Decorated, AWrapThatDropsThePieceLeavesTheSlotEmptyAndRunsNoInnerModifier) {
  // Counts who still holds the modifier: the lambda's copy raises use_count to 2, and it falls
  // back to 1 only when the modifier is destroyed.
  auto captured = std::make_shared<int>(0);
  std::vector<NodeId> inner_seen;
  std::vector<NodeId> outer_seen;
  const NodeId built =
      TestLabel("dropped")
          .push_wrap(WrapFn(
              [](AnyPiece) -> AnyPiece { return qor_core::box_piece(TestLabel("instead")); }))
          .push_inner(NodeModifier([captured, &inner_seen](NodeId n) { inner_seen.push_back(n); }))
          .push_outer(record_into(outer_seen))
          .build(root());
  EXPECT_TRUE(inner_seen.empty());
  EXPECT_EQ(captured.use_count(), 1) << "the unrun inner modifier was released";
  EXPECT_EQ(outer_seen, std::vector<NodeId>{built});
  EXPECT_EQ(calls_starting("create ").size(), 1U) << "only the replacement label exists";
}

TEST_F(Decorated, InnerModifiersRunInTheOrderAdded) {
  // The modifiers append their names as they run, so the vector's content is the run order.
  std::vector<std::string> order;
  TestLabel("ids")
      .padding(qor_pieces::Spacing::Small)
      .push_inner(NodeModifier([&](NodeId) { order.push_back("first"); }))
      .push_inner(NodeModifier([&](NodeId) { order.push_back("second"); }))
      .build(root());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Decorated, BoxedAndDirectBuildsMakeTheSameNodes) {
  auto build = [&](bool boxed) {
    // Starts the log afresh, so the count returned below covers this build alone.
    clear_calls();
    auto piece = TestLabel("same").padding(4.0).fill(true, false);
    const NodeId outer = boxed ? qor_core::build_any(std::move(piece).into_any(), root())
                               : std::move(piece).build(root());
    // Takes the finished nodes off the root, so the other build does not find them there.
    qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(outer); });
    return calls_starting("create ").size();
  };
  // The two calls may be evaluated in either order. That is harmless, because each one clears the
  // log first and detaches its nodes afterwards.
  EXPECT_EQ(build(false), build(true));
}

// A box counts as one piece, whatever is inside it. The decoration put around it therefore treats
// the padding node as its inner node, not the label, and the new fill node becomes that node's
// parent.
TEST_F(Decorated, ADecoratedBoxHandsTheBoxedPiecesNodeToItsInnerModifiers) {
  std::vector<NodeId> inner_seen;
  AnyPiece boxed = TestLabel("boxed").padding(2.0).into_any();
  const NodeId outer = qor_pieces::decorate(std::move(boxed))
                           .fill(true, true)
                           .push_inner(record_into(inner_seen))
                           .build(root());
  ASSERT_EQ(inner_seen.size(), 1U);
  // The boxed decoration's padding node is what the box built.
  EXPECT_EQ(parent(inner_seen[0]), outer);
  // Label, padding and fill are three nodes in the tree, but the padding and fill nodes log no
  // creation, so one call is expected.
  EXPECT_EQ(calls_starting("create ").size(), 1U) << "the label is the one native node";
}

// The first wrap panics before the second is applied and before the label is built, so both the
// later wrap and the inner modifier are still waiting at that point. Unwinding has to destroy
// them: the counts return from 2 to 1, and no native node has been created.
TEST_F(Decorated, APanickingWrapReleasesWhatTheBuildStillOwns) {
  auto inner_capture = std::make_shared<int>(0);
  auto later_wrap_capture = std::make_shared<int>(0);
  EXPECT_THROW(TestLabel("never")
                   .push_wrap(WrapFn([](AnyPiece) -> AnyPiece { qor::panic("wrap failed"); }))
                   .push_wrap(WrapFn([later_wrap_capture](AnyPiece p) { return p; }))
                   .push_inner(NodeModifier([inner_capture](NodeId) {}))
                   .build(root()),
               qor::Panic);
  EXPECT_EQ(inner_capture.use_count(), 1);
  EXPECT_EQ(later_wrap_capture.use_count(), 1);
  EXPECT_TRUE(calls_starting("create ").empty());
}

}  // namespace
}  // namespace qor_pieces_test::decorated_test
