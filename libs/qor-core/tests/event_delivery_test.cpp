/*
 * Checks which handlers hear an event, and in which order, when it is dispatched to a node.
 * Gestures go up to a listening ancestor, keys go to the target and then to its wrappers, and
 * other events stay with their target. Most tests build a chain with the fixture's helpers, attach
 * handlers that write to a shared list, dispatch, and compare that list. The later tests dispatch
 * or change the tree in the middle of a use or a delivery, which fixes when handlers run and what
 * a delivery holds on to. An event sent inside a `tree` callback waits for that callback to end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_structure.hpp"

namespace event_delivery_test {
namespace {

using qor_core::GestureKind;
using qor_core::NodeId;
using qor_core::Tree;
using qor_core::TreeEvent;

class EventDelivery : public qor_core_test::EventFixture {};

TEST_F(EventDelivery, ATapOnAChildBubblesToTheWrapperListeningForTaps) {
  Chain c = chain(3);
  // Index 0 is the leaf's parent, so this is the middle wrapper. Listening and handling are
  // separate: the leaf and the nearest wrapper have handlers but do not listen, so the tap passes
  // them by and reaches one node only.
  listen(c.wrappers[1], GestureKind::Tap);
  record(c.leaf, "leaf");
  record(c.wrappers[0], "near");
  record(c.wrappers[1], "listener");
  dispatch(c.leaf, TreeEvent::Tapped{1, 2});
  EXPECT_EQ(heard(), (std::vector<std::string>{"listener"}));
}

TEST_F(EventDelivery, AGestureWithoutAListeningAncestorStaysWithItsNode) {
  Chain c = chain(2);
  listen(c.wrappers[1], GestureKind::Tap);  // listens, but for another gesture
  record(c.leaf, "leaf");
  record(c.wrappers[1], "wrapper");
  // A search that finds no listener does not drop the event; it falls back to the node the event
  // was sent to.
  dispatch(c.leaf, TreeEvent::Hovered{1, 2, 0});
  EXPECT_EQ(heard(), (std::vector<std::string>{"leaf"}));
}

TEST_F(EventDelivery, KeysReachTheTargetThenAtMostSixteenWrapperAncestorsNearestFirst) {
  // Two wrappers more than the limit of 16, so those numbered 16 and 17, nearest the root, must
  // stay silent. The target does not count towards the limit: 17 names are expected in all.
  Chain c = chain(18);
  record(c.leaf, "leaf");
  for (std::size_t i = 0; i < c.wrappers.size(); ++i) record(c.wrappers[i], std::to_string(i));
  dispatch(c.leaf, TreeEvent::KeyPressed{"a", 0});
  std::vector<std::string> expected{"leaf"};
  for (int i = 0; i < 16; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(heard(), expected);
}

TEST_F(EventDelivery, OtherEventsStayWithTheirTarget) {
  Chain c = chain(1);
  record(c.leaf, "leaf");
  record(c.wrappers[0], "wrapper");
  // If the click went up to the wrapper, the list would hold a second `wrapper` entry.
  dispatch(c.leaf, TreeEvent::Clicked{});
  dispatch(c.wrappers[0], TreeEvent::Toggled{true});
  EXPECT_EQ(heard(), (std::vector<std::string>{"leaf", "wrapper"}));
}

TEST_F(EventDelivery, WrapperAncestorsEndAtAWidgetOrASecondChild) {
  Chain c = chain(2);
  NodeId sibling = plain();
  append(c.wrappers[1], sibling);  // the upper wrapper now has two children
  // The list leaves out the node itself and also the ancestor at which the walk stops: the upper
  // wrapper is missing, not last.
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeStructure(t).ancestors(c.leaf); }),
            (std::vector<NodeId>{c.wrappers[0]}));
  // The button has a single child, so it is its widget that ends the walk. As it is the direct
  // parent of `inner`, the list is empty.
  NodeId button = native("qor.button");
  NodeId inner = plain();
  append(root(), button);
  append(button, inner);
  EXPECT_TRUE(tree([&](Tree& t) { return qor_core::TreeStructure(t).ancestors(inner); }).empty());
}

TEST_F(EventDelivery, ALinkLeadsTheSearchUpToItsTargetAndOn) {
  // outer (listens) > mid > deco target > a > inner, inner linked to the decoration target; the
  // decoration target itself has two children, so plain wrapper ancestors would stop below it.
  NodeId outer = plain();
  NodeId deco = plain();
  NodeId a = plain();
  NodeId inner = native("qor.label");
  append(root(), outer);
  append(outer, deco);
  append(deco, a);
  append(deco, plain());
  append(a, inner);
  listen(outer, GestureKind::Drag);
  // Without a link the walk from `inner` gets as far as `a` and stops below `deco`, so `outer` is
  // not found although it listens.
  EXPECT_EQ(tree([&](Tree& t) {
              return qor_core::TreeHandlers(t).listener_for(inner, GestureKind::Drag);
            }),
            std::nullopt);
  // The link lets the search go on at `deco` and above it, past the point where the wrapper walk
  // ends.
  tree([&](Tree& t) { qor_core::TreeHandlers(t).link_nodes(inner, deco); });
  EXPECT_EQ(tree([&](Tree& t) {
              return qor_core::TreeHandlers(t).listener_for(inner, GestureKind::Drag);
            }),
            outer);
  // `a` is nearer to `inner` than the link's target and now wins over `outer`, so a link extends
  // the ordinary path and does not replace it.
  listen(a, GestureKind::Drag);
  EXPECT_EQ(tree([&](Tree& t) {
              return qor_core::TreeHandlers(t).listener_for(inner, GestureKind::Drag);
            }),
            a);
}

TEST_F(EventDelivery, TheWindowRootTargetReachesTheRootsHandlers) {
  record(root(), "root");
  // Sent as raw bits and not as the bits of `root()`, so a sender can reach the root without
  // knowing its node id.
  qor_core::dispatch_event(qor_core::kWindowRootBits, TreeEvent::WindowResized{10, 20});
  EXPECT_EQ(heard(), (std::vector<std::string>{"root"}));
}

TEST_F(EventDelivery, OnlyBackgroundPhasesAndMemoryWarningsAreNotDelivered) {
  // Phases 4, 5 and 6 are held back; 0 to 3, 7 and 8 are delivered. The loop uses the numeric
  // values of the enum, so reordering its members changes what is checked here.
  for (int phase = 0; phase <= 8; ++phase) {
    bool delivered = tree([&](Tree& t) {
      return qor_core::TreeHandlers(t).delivers_phase(static_cast<qor_core::LifecyclePhase>(phase));
    });
    EXPECT_EQ(delivered, phase < 4 || phase > 6) << "phase " << phase;
  }
}

TEST_F(EventDelivery, TheObserverSeesEachEventFirstAlsoWithoutHandlers) {
  Chain c = chain(0);
  auto seen = std::make_shared<std::vector<std::string>>();
  // The observer receives the node as raw bits, hence the comparison with `leaf.bits()`. It shares
  // ownership of `seen` because it is stored beyond this statement.
  qor_core::set_event_observer(qor::share_fn<void(std::uint64_t, const TreeEvent&)>(
      [seen, leaf = c.leaf](std::uint64_t node, const TreeEvent& event) {
        const bool click = event.kind() == qor_core::EventKind::Clicked;
        seen->push_back(node != leaf.bits() ? "other" : click ? "leaf click" : "leaf other kind");
      }));
  add(c.leaf, [seen](const TreeEvent&) { seen->push_back("handler"); });
  dispatch(c.leaf, TreeEvent::Clicked{});
  // The root has no handler in this test, so `other` can come only from the observer.
  dispatch(root(), TreeEvent::Clicked{});
  EXPECT_EQ(*seen, (std::vector<std::string>{"leaf click", "handler", "other"}));
  // With the observer removed, the last click adds just the handler's entry: 3 + 1 = 4.
  qor_core::set_event_observer(nullptr);
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(seen->size(), 4U);
}

TEST_F(EventDelivery, AnEventDispatchedDuringATreeUseIsDeliveredWhenItEnds) {
  Chain c = chain(0);
  record(c.leaf, "leaf");
  // Inside the callback the event is only noted: nobody has heard it and the state is marked
  // dirty. Both change when the callback returns, before `tree` gives control back.
  tree([&](Tree&) {
    dispatch(c.leaf, TreeEvent::Clicked{});
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(qor_core::tree_state().dirty);
  });
  EXPECT_EQ(heard(), (std::vector<std::string>{"leaf"}));
  EXPECT_FALSE(qor_core::tree_state().dirty);
}

TEST_F(EventDelivery, APickersSnapshotShowsTheChoiceBeforeItsHandlersHearIt) {
  qor_core::PickerProps props;
  props.options = {"Note", "Idea", "Todo"};
  const NodeId picker = native("qor.picker", props);
  append(root(), picker);
  // Reads the picker in a tree use of its own each time it is called, so a call from the handler
  // shows the state at that moment. The dereference requires that the picker exists.
  const auto shown = [&] {
    const qor_core::NodeSnapshot snapshot =
        *tree([&](Tree& t) { return qor_core::TreeStructure(t).node_snapshot(picker); });
    return snapshot.text + " " + std::to_string(snapshot.selected);
  };
  std::vector<std::string> seen;
  add(picker, [&](const TreeEvent&) { seen.push_back(shown()); });
  dispatch(picker, TreeEvent::Selected{2});
  // Three options end at index 2, so the stored choice stays as it was, yet the event is delivered
  // and the handler adds a second equal entry.
  dispatch(picker, TreeEvent::Selected{3});  // past the options: the handlers decide
  EXPECT_EQ(seen, (std::vector<std::string>{"Todo 2", "Todo 2"}));
}

TEST_F(EventDelivery, SynthesizedTextIsANamedEventForNodesThatAreNoTextInputs) {
  Chain c = chain(0);
  std::vector<TreeEvent> events;
  add(c.leaf, [&](const TreeEvent& event) { events.push_back(event); });
  // The text and the fixed name arrive together in one event, and the name tells a handler where
  // the text came from.
  qor_core::synthesize_text_input(c.leaf, "typed");
  EXPECT_EQ(events, (std::vector<TreeEvent>{TreeEvent::Named{"typed", "qor:synthesized-text", 0}}));
}

// Handlers that change the handler lists, the listeners and the tree itself while an event is on
// its way: the delivery works on its own copy and nothing it holds goes away under it.
TEST_F(EventDelivery, HandlersMayRewireAndRemoveNodesDuringADelivery) {
  Chain c = chain(3);
  auto removed_leaf_heard = std::make_shared<int>(0);
  add(c.leaf, [&, removed_leaf_heard](const TreeEvent&) {
    ++*removed_leaf_heard;
    tree([&](Tree& t) {
      qor_core::TreeStructure(t).detach(
          c.wrappers[2]);  // the whole chain, this handler's node included
      NodeId fresh = qor_core::TreeStructure(t).create_node("qor.label", qor_core::LabelProps{},
                                                            nullptr, {}, true, false, {});
      qor_core::TreeStructure(t).append_child(qor_core::TreeStructure(t).root(), fresh);
      tree_data(t).listened_kinds[fresh].push_back(GestureKind::Tap);
      // Empties the lists of all nodes, the running handler's included. The two wrapper handlers
      // can be heard below only if the delivery collected them before it called the first one.
      tree_data(t).handlers.clear();
    });
    // Still uses the closure's captures after its entry was cleared, so the running handler has to
    // be kept alive until it returns.
    add(root(), [](const TreeEvent&) {});
  });
  record(c.wrappers[0], "first wrapper");
  record(c.wrappers[1], "second wrapper");
  dispatch(c.leaf, TreeEvent::KeyPressed{"x", 0});
  EXPECT_EQ(*removed_leaf_heard, 1);
  EXPECT_EQ(heard(), (std::vector<std::string>{"first wrapper", "second wrapper"}));
  dispatch(c.leaf, TreeEvent::KeyPressed{"x", 0});  // a stale target: nobody hears it
  EXPECT_EQ(*removed_leaf_heard, 1);
  // Empties what the detach may have left waiting, so that nothing is pending when the test ends.
  tree([](Tree& t) { tree_data(t).pending_unmounts.clear(); });
}

TEST_F(EventDelivery, AHandlerAddedToARemovedNodeIsNeverCalledNorKept) {
  Chain c = chain(0);
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(c.leaf); });
  auto token = std::make_shared<int>(0);
  add(c.leaf, [token, this](const TreeEvent&) { record(root(), "stale"); });
  // The token is held by the closure as well, so a count of one shows that the refused handler was
  // destroyed and not stored somewhere.
  EXPECT_EQ(token.use_count(), 1);
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_TRUE(heard().empty());
  tree([](Tree& t) { tree_data(t).pending_unmounts.clear(); });
}

TEST_F(EventDelivery, AHandlerAddedDuringADeliveryHearsOnlyLaterEvents) {
  Chain c = chain(0);
  bool added = false;
  add(c.leaf, [&](const TreeEvent&) {
    // False on the first event, which adds `late`, and true afterwards, so it is added once. The
    // first delivery does not include it, and the second runs it exactly once.
    if (std::exchange(added, true)) return;
    record(c.leaf, "late");
  });
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_TRUE(heard().empty());
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(heard(), (std::vector<std::string>{"late"}));
}

}  // namespace
}  // namespace event_delivery_test
