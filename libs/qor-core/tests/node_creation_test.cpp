/*
 * Checks the functions that create nodes in the installed tree and the lookup of piece operations
 * on those nodes. Creation takes the parent and appends to it, records the current reactive owner
 * on the node, and borrows the tree by itself, so it has to happen outside a tree call. Results
 * are then read back inside one. Piece operations are found through the node's kind plus a name,
 * so they need a live node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "event_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace node_creation_test {
namespace {

using qor_core::NodeId;
using qor_core::Tree;
using qor_core::TreeEvent;

class NodeCreation : public qor_core_test::EventFixture {};

TEST_F(NodeCreation, ChildrenAreAppendedInBuildOrderUnderTheirOwners) {
  // One layout object is given to several nodes, so the pointer comparisons below can tell a
  // shared layout from one made for the node.
  auto stack = std::make_shared<const qor_core::LeafLayout>();
  NodeId parent = qor_core::add_layout_node(root(), stack, {}, 0);
  qor_reactive::OwnerKey first_owner = qor_reactive::create_child_owner();
  qor_reactive::OwnerKey other_owner = qor_reactive::create_child_owner();
  // The owner isn't an argument: the node takes whichever owner is current during the call, here
  // the one with_owner sets.
  NodeId label = qor_reactive::with_owner(first_owner, [&] {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{"a"}, {});
  });
  NodeId box = qor_reactive::with_owner(other_owner, [&] {
    return qor_core::add_container_node(parent, "qor.scroll", qor_core::LabelProps{}, stack, {}, 1);
  });
  // Created outside both with_owner calls, so it must get the surrounding owner again.
  NodeId spacer = qor_core::add_layout_node(parent, stack, {}, 0);
  tree([&](Tree& t) {
    const qor_core::TreeData& data = tree_data(t);
    EXPECT_EQ(data.node(parent)->children, (std::vector<NodeId>{label, box, spacer}));
    EXPECT_EQ(data.node(label)->owner, first_owner);
    EXPECT_EQ(data.node(box)->owner, other_owner);
    EXPECT_EQ(data.node(spacer)->owner, qor_reactive::current_owner());

    // A layout node has no native handle but still gives a snapshot, with empty text.
    EXPECT_EQ(qor_core::TreeStructure(t).kind(parent), "qor.layout");
    EXPECT_FALSE(qor_core::TreeStructure(t).native_handle(parent).has_value());
    EXPECT_EQ(qor_core::TreeStructure(t).node_snapshot(parent)->text, "");
    // The shared layout is a LeafLayout too, so the type check alone wouldn't show that the label
    // has a separate one. The pointer comparison does.
    EXPECT_NE(dynamic_cast<const qor_core::LeafLayout*>(data.node(label)->layout.get()), nullptr);
    EXPECT_NE(data.node(label)->layout, stack) << "a leaf gets its own layout";
    EXPECT_TRUE(qor_core::TreeStructure(t).native_handle(label).has_value());
    EXPECT_TRUE(data.node(box)->relayout_boundary);
    EXPECT_EQ(data.node(box)->layout, stack);
  });
}

TEST_F(NodeCreation, CreatingInsideATreeCallPanics) {
  tree([&](Tree& t) {
    NodeId r = qor_core::TreeStructure(t).root();
    try {
      // The tree is already borrowed by the surrounding call and add_layout_node borrows it again,
      // which panics. Code inside a tree call has to create nodes through TreeStructure instead.
      // The panic is caught here, before it can unwind through the tree call.
      qor_core::add_layout_node(r, nullptr, {}, 0);
      ADD_FAILURE() << "no panic";
    } catch (const qor::Panic& panic) {
      EXPECT_STREQ(panic.what(), "already borrowed");
    }
  });
}

TEST_F(NodeCreation, PieceOpsAreFoundByKindAndName) {
  NodeId container =
      qor_core::add_container_node(root(), "qor.container", qor_core::LabelProps{}, nullptr, {}, 0);
  NodeId label = qor_core::add_native_node(root(), "qor.label", qor_core::LabelProps{}, {});
  std::vector<std::string> calls;
  qor_core::register_piece_op(
      "qor.container", "qor.test.op",
      qor::share_fn<void(NodeId, std::string_view, qor_core::PieceReply)>(
          [&](NodeId node, std::string_view payload, qor_core::PieceReply reply) {
            // Recording the node index and the payload shows that both reach the operation
            // unchanged.
            calls.push_back(std::to_string(node.index) + " " + std::string(payload));
            // The reply is called before the operation returns, which is why replies can be
            // checked right after invoke_piece_op.
            reply(std::string("done"));
          }));
  std::vector<std::string> replies;
  auto reply = [&] {
    return qor_core::PieceReply(
        [&](qor::Expected<std::string> answer) { replies.push_back(answer.value()); });
  };
  EXPECT_TRUE(qor_core::invoke_piece_op(container, "qor.test.op", "x", reply()));
  EXPECT_EQ(calls, (std::vector<std::string>{std::to_string(container.index) + " x"}));
  EXPECT_EQ(replies, (std::vector<std::string>{"done"}));

  // Unregistered for the kind, unknown name, stale node: false, and the reply is dropped uncalled.
  auto token = std::make_shared<int>(0);
  // Each reply made here holds a copy of token, so the use count shows whether a reply is still
  // kept somewhere.
  auto watched_reply = [&] {
    return qor_core::PieceReply([&, token](qor::Expected<std::string>) { replies.push_back("?"); });
  };
  // The label is a live node and the operation name exists, but it was registered for
  // qor.container only.
  EXPECT_FALSE(qor_core::invoke_piece_op(label, "qor.test.op", "x", watched_reply()));
  EXPECT_FALSE(qor_core::invoke_piece_op(container, "qor.webview.eval", "x", watched_reply()));
  // Detaching makes the id stale, so the call that succeeded before now answers false.
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(container); });
  EXPECT_FALSE(qor_core::invoke_piece_op(container, "qor.test.op", "x", watched_reply()));
  // Only the local token is left, so all three replies were destroyed. Keeping one for later would
  // give 2 or more.
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(calls.size(), 1U);
  EXPECT_EQ(replies.size(), 1U);
  // Empties the list of pending unmounts, so none is left over from the detach when the test ends.
  tree([](Tree& t) { tree_data(t).pending_unmounts.clear(); });
}

}  // namespace
}  // namespace node_creation_test
