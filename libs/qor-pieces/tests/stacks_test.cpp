/*
 * Builds stack containers from fixed-size labels and checks the resulting tree and geometry. The
 * labels hand out their node ids while they are being built, so an id is meaningful only after
 * build(root()) has run. Tests then compare parents, frames and the recorded create and attach
 * calls. The expected coordinates follow from labels 100 wide and 20 high plus the spacing given
 * to the stack.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/containers/context_stack.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_reactive/context.hpp"

namespace qor_pieces_test::stacks_test {
namespace {

using qor_pieces::CrossAlignment;
using qor_pieces::HStackFlow;
using qor_pieces::NodeModifier;

class Stacks : public PiecesTest {
 protected:
  // The label's node, through an inner modifier.
  auto labelled(std::string text, NodeId& out) {
    // The modifier keeps a reference to out, so that variable must live until the piece has been
    // built. Before then it holds no useful id.
    return TestLabel(std::move(text)).push_inner(NodeModifier([&out](NodeId n) { out = n; }));
  }
};

// Each child starts at the previous top plus 20 for its height and 4 for the spacing: 0, 24, 48.
TEST_F(Stacks, AColumnPlacesItsChildrenFourApartAtTheLeadingEdge) {
  NodeId a, b, c;
  const NodeId column = qor_pieces::vstack(4.0, CrossAlignment::Start, labelled("a", a),
                                           labelled("b", b), labelled("c", c))
                            .build(root());
  EXPECT_EQ(parent(a), column);
  EXPECT_EQ(frame(a), (qor_core::Rect{0, 0, 100, 20}));
  EXPECT_EQ(frame(b), (qor_core::Rect{0, 24, 100, 20}));
  EXPECT_EQ(frame(c), (qor_core::Rect{0, 48, 100, 20}));
  // The column is attached to the root before its children are attached to it, and the children
  // follow in argument order with rising indices.
  EXPECT_EQ(calls_starting("attach "),
            (Calls{"attach " + name(column) + " under 1v1 at 0",
                   "attach " + name(a) + " under " + name(column) + " at 0",
                   "attach " + name(b) + " under " + name(column) + " at 1",
                   "attach " + name(c) + " under " + name(column) + " at 2"}));
}

// The id returned by build is the outer scroll node, not the row. Code that wants the row has to
// go through a child's parent, as here.
TEST_F(Stacks, AScrollingRowAnswersTheScrollNodeWhoseOnlyChildIsTheRow) {
  NodeId a, b;
  const NodeId scroll = qor_pieces::hstack(HStackFlow::scroll(), 8.0, CrossAlignment::Center,
                                           labelled("a", a), labelled("b", b))
                            .build(root());
  const std::optional<NodeId> row = parent(a);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(parent(*row), scroll);
  EXPECT_EQ(parent(b), row);
  EXPECT_EQ(child_count(scroll), 1U);
  EXPECT_EQ(calls_starting("create " + name(scroll)),
            (Calls{"create " + name(scroll) + " qor.scroll"}));
  // The first label is 100 wide and the spacing is 8, so the second starts at 108.
  EXPECT_EQ(frame(b).x, 108);
}

TEST_F(Stacks, ANestedTupleGivesTheNodeOrderOfAFlatOne) {
  // Each label is appended to the container as it is built, so the build order is the order of
  // the container's children.
  std::vector<std::string> built;
  // The text is captured by value because the modifier runs during build, after this lambda's
  // parameter is gone. It is copied and not moved, since the label needs it as well.
  auto label = [&](std::string text) {
    return TestLabel(text).push_inner(
        NodeModifier([&built, text](NodeId) { built.push_back(text); }));
  };
  auto order = [&](bool nested) {
    // Both runs share the list and the call record, so each is emptied first. Otherwise the second
    // run would also see the labels of the first.
    built.clear();
    clear_calls();
    NodeId container;
    if (nested) {
      container =
          qor_pieces::VStack(std::tuple(label("1"), std::tuple(label("2"), label("3")), label("4")),
                             0.0, CrossAlignment::Start)
              .build(root());
    } else {
      container = qor_pieces::vstack(0.0, CrossAlignment::Start, label("1"), label("2"), label("3"),
                                     label("4"))
                      .build(root());
    }
    // Counts the attachments made directly under the container. A tuple that made a node of its
    // own would take labels 2 and 3 away from it and change this number.
    std::size_t under = 0;
    for (const std::string& line : calls_starting("attach ")) {
      if (line.find(" under " + name(container)) != std::string::npos) ++under;
    }
    EXPECT_EQ(under, 4U) << "the nested labels are the container's own children";
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(container); });
    // Returned as a copy, so the clear at the start of the nested run does not empty the flat
    // result kept for the comparison.
    return built;
  };
  const std::vector<std::string> flat = order(false);
  EXPECT_EQ(flat, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(order(true), flat);
}

TEST_F(Stacks, TwoSpacersCentreALabel) {
  NodeId label;
  // A spacer: a layout node marked flexible.
  struct Spacer : qor_pieces::Decoratable<Spacer> {
    NodeId build(NodeId parent) && {
      qor_core::LayoutHints hints;
      // This flag makes the node take up free space. The node itself has no children to give it a
      // size.
      hints.spacer = true;
      return qor_core::add_layout_node(parent, std::make_shared<const qor_core::ProposalLayout>(),
                                       hints, 0);
    }
  };
  qor_pieces::hstack(HStackFlow::line(), 0.0, CrossAlignment::Center, Spacer{},
                     labelled("mid", label), Spacer{})
      .build(root());
  // The two spacers share the free width equally. With 350 on each side and a 100 wide label the
  // row spans 800.
  EXPECT_EQ(frame(label).x, 350);
}

TEST_F(Stacks, WrapAndGridFlowsBuildOneContainerOfTheChildren) {
  for (HStackFlow flow : {HStackFlow::wrap(6.0), HStackFlow::grid(6.0)}) {
    NodeId a, b;
    const NodeId row =
        qor_pieces::hstack(flow, 4.0, CrossAlignment::Start, labelled("a", a), labelled("b", b))
            .build(root());
    EXPECT_EQ(parent(a), row);
    EXPECT_EQ(parent(b), row);
    // Detaches the row before the next flow is tried, so the second row is not built beside the
    // first.
    qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(row); });
  }
}

// Two labels take 100 + 4 + 100 = 204, which fits in 250, while a third would need 308. The 4
// separates labels within a line and the 6 separates lines, so the second line starts at 20 + 6 =
// 26.
TEST_F(Stacks, AWrappedRowInANarrowFrameBreaksIntoLinesSixApart) {
  NodeId a, b, c;
  qor_pieces::hstack(HStackFlow::wrap(6.0), 4.0, CrossAlignment::Start, labelled("a", a),
                     labelled("b", b), labelled("c", c))
      .frame(qor_pieces::FrameSpec{250.0, std::nullopt})
      .build(root());
  // Two 100-wide labels and their spacing fit in 250; the third starts a new line.
  EXPECT_EQ(frame(a), (qor_core::Rect{0, 0, 100, 20}));
  EXPECT_EQ(frame(b), (qor_core::Rect{104, 0, 100, 20}));
  EXPECT_EQ(frame(c), (qor_core::Rect{0, 26, 100, 20}));
}

TEST_F(Stacks, AListOfBoxedPiecesBuildsInListOrder) {
  NodeId a, b;
  // Boxing gives pieces of different types one common type, so a list whose length is known only
  // at run time can be stacked. The list is moved in, because building consumes the pieces.
  std::vector<qor_core::AnyPiece> children;
  children.push_back(labelled("a", a).into_any());
  children.push_back(labelled("b", b).into_any());
  const NodeId column =
      qor_pieces::VStack(std::move(children), 2.0, CrossAlignment::Start).build(root());
  EXPECT_EQ(parent(a), column);
  EXPECT_EQ(frame(b).y, 22);
}

TEST_F(Stacks, AContextStackGivesItsChildrenAFreshCell) {
  struct Reader : qor_pieces::Decoratable<Reader> {
    // Shared with the test, because the piece itself is consumed by the build and could not be
    // asked afterwards.
    std::shared_ptr<bool> found;
    NodeId build(NodeId parent) && {
      *found = qor_reactive::use_context<qor_pieces::ContextCell<int>>().has_value();
      return TestLabel("reader").build(parent);
    }
  };
  // Starts as false, so a Reader that is never built also fails the test.
  auto found = std::make_shared<bool>(false);
  NodeId a;
  const NodeId column =
      qor_pieces::context_stack<int>(labelled("a", a), Reader{{}, found}).build(root());
  EXPECT_TRUE(*found);
  // The cell is visible only while the children are built. Here, outside the stack, the lookup
  // must find nothing.
  EXPECT_FALSE(qor_reactive::use_context<qor_pieces::ContextCell<int>>().has_value());
  frame(root());
  EXPECT_EQ(parent(a), column);
  EXPECT_EQ(frame(a).y, 0);
}

}  // namespace
}  // namespace qor_pieces_test::stacks_test
