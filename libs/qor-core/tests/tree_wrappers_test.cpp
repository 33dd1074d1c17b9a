// The tree access of pieces, services and automation, and the platform services they reach.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_test_support.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"

namespace tree_wrappers_test {
namespace {

using qor_core::NodeId;
using qor_core::Rect;
using qor_core::Tree;
using qor_core::TreeEvent;
using Calls = std::vector<std::string>;

// Spells a node the way the recorded backend calls do, so index 4 with version 1 gives "4v1" and
// can be pasted into an expected call line.
std::string name(NodeId node) {
  return std::to_string(node.index) + "v" + std::to_string(node.version);
}

// The kind is copied into a string inside the closure, so no view into the tree leaves the borrow.
// A node the tree does not hold gives nullopt.
std::optional<std::string> kind_of(NodeId node) {
  return qor_core::with_tree([&](Tree& tree) -> std::optional<std::string> {
    if (std::optional<std::string_view> kind = qor_core::TreeStructure(tree).kind(node))
      return std::string(*kind);
    return std::nullopt;
  });
}

// A busy or absent tree gives nullopt instead of a panic, so a plain false here means that the
// backend was asked and said no.
std::optional<bool> try_is_dark() {
  return qor_core::try_with_tree([](Tree& tree) { return tree.backend().is_dark(); });
}
std::optional<bool> try_reduce_motion() {
  return qor_core::try_with_tree(
      [](Tree& tree) { return tree.backend().prefers_reduced_motion(); });
}

class TreeWrappers : public qor_core_test::EventFixture {
 protected:
  // Writes the frame straight into the node's record without a layout pass, so a test can choose
  // exact numbers. The node must be live, since the result of the lookup is dereferenced at once.
  void set_frame(NodeId node, Rect frame) {
    tree([&](Tree& t) { tree_data(t).node(node)->frame = frame; });
  }
  // Tells a layout that is still owed from one that has already run.
  bool needs_layout() {
    return tree([](Tree& t) { return tree_data(t).needs_layout; });
  }
};

TEST_F(TreeWrappers, FirstChildBottom) {
  const NodeId window = plain("qor.container");
  EXPECT_EQ(qor_core::first_child_bottom(window), 0.0) << "no child";
  const NodeId child = plain();
  append(window, child);
  // This second child never gets a frame, so the 340 below can come only from the first one.
  append(window, plain());
  EXPECT_EQ(qor_core::first_child_bottom(window), 0.0) << "no frame yet";
  set_frame(child, Rect{0, 40, 100, 300});
  // The bottom is the y origin plus the height of the child's frame: 40 + 300 = 340.
  EXPECT_EQ(qor_core::first_child_bottom(window), 340.0);
  // Nothing here reaches version 999, so the handle matches no node whatever sits at index 3, and
  // the answer falls back to 0.
  EXPECT_EQ(qor_core::first_child_bottom(NodeId{3, 999}), 0.0) << "stale node";
}

TEST_F(TreeWrappers, QueriesOnLiveAndRemovedNodes) {
  const NodeId parent = plain();
  const NodeId removed = plain();
  append(root(), parent);
  append(parent, removed);
  EXPECT_TRUE(qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).kind(removed).has_value();
  }));
  EXPECT_EQ(kind_of(removed), "qor.layout");
  // Detaching drops the node and does not merely unlink it from its parent: the same handle that
  // just answered with a kind is unknown to every query below.
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(removed); });
  EXPECT_FALSE(qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).kind(removed).has_value();
  }));
  EXPECT_EQ(kind_of(removed), std::nullopt);
  EXPECT_FALSE(qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(removed); }));
  // Each query answers a removed node with its own empty value, zero children, no first child or
  // no frame, and does not panic.
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& tree) {
              return qor_core::TreeStructure(tree).child_count(removed);
            }),
            0u);
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& tree) {
              return qor_core::TreeStructure(tree).first_child(removed);
            }),
            std::nullopt);
  EXPECT_EQ(qor_core::with_tree(
                [&](qor_core::Tree& tree) { return qor_core::TreeLayout(tree).frame(removed); }),
            std::nullopt);
}

TEST_F(TreeWrappers, ClearingChildrenDetachesEachOne) {
  const NodeId parent = plain();
  append(root(), parent);
  for (int i = 0; i < 3; ++i) append(parent, plain());
  // The clearing stops below the node it is given: the three children go, while the parent stays
  // in the tree with a count of 0.
  qor_core::clear_children(parent);
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& tree) {
              return qor_core::TreeStructure(tree).child_count(parent);
            }),
            0u);
  EXPECT_TRUE(qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(parent); }));
  qor_core::clear_children(NodeId{3, 999});  // a stale node is no error
}

TEST_F(TreeWrappers, DetachWithAndWithoutTheLayoutPass) {
  const NodeId a = plain();
  const NodeId b = plain();
  append(root(), a);
  append(root(), b);
  // Settles the layout owed by the two appends. Without it the flag would already be true and the
  // check after the first detach would prove nothing.
  qor_core::relayout();
  ASSERT_FALSE(needs_layout());
  qor_core::detach_and_request_layout(a);
  EXPECT_TRUE(needs_layout()) << "the layout waits for the next commit";
  EXPECT_FALSE(qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(a); }));
  // The flag covers the whole tree, so this pass also settles the layout still owed from detaching
  // a.
  qor_core::detach_and_relayout(b);
  EXPECT_FALSE(needs_layout()) << "laid out before returning";
  EXPECT_FALSE(qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(b); }));
}

// A layout that queues an event for its node each time it places it, as a backend does when a
// native view answers during the pass.
class EventfulLayout final : public qor_core::Layout {
 public:
  // The node comes by pointer because the layout has to exist before the node that uses it can be
  // created. The caller fills in the handle afterwards; it must be set before the first call of
  // place and must outlive the last one.
  EventfulLayout(std::shared_ptr<Calls> heard, NodeId* node) : heard_(heard), node_(node) {}
  // A fixed 10 by 10 whatever is proposed, as the test cares only about when place is called.
  qor_core::Size measure(qor_core::LayoutCtx&, std::span<const NodeId>,
                         qor_core::SizeProposal) const override {
    return {10, 10};
  }
  // This runs in the middle of a layout pass, while the tree is borrowed, so the event has to be
  // queued and cannot reach its handler here. "placed" is logged before the dispatch, which gives
  // the test an order to compare.
  void place(qor_core::LayoutCtx&, std::span<const NodeId>, Rect) const override {
    heard_->push_back("placed");
    qor_core::dispatch_event(node_->bits(), TreeEvent::Clicked{});
  }
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }

 private:
  std::shared_ptr<Calls> heard_;
  NodeId* node_;
};

TEST_F(TreeWrappers, LayingOutNowDeliversQueuedEventsOnlyAfterTheCommit) {
  auto heard = std::make_shared<Calls>();
  // Holds no real handle yet; the layout keeps its address and sees the created node once the
  // assignment below is done.
  NodeId node;
  auto layout = std::make_shared<EventfulLayout>(heard, &node);
  node = tree([&](Tree& t) {
    return qor_core::TreeStructure(t).create_node("qor.layout", qor_core::LabelProps{}, layout, {},
                                                  false, false, {});
  });
  append(root(), node);
  // The handler probes the tree with a try form, which yields a value only when nobody holds the
  // borrow. That turns the moment of delivery into a string in the log.
  add(node, [&](const TreeEvent&) {
    // The tree is free again: the event came after both operations and the borrow.
    const bool free = qor_core::try_with_tree([](Tree&) {}).has_value();
    heard->push_back(free ? "clicked, tree free" : "clicked, tree busy");
  });
  // Drops anything logged while the node was being attached, so both ends of the log below belong
  // to the relayout.
  heard->clear();
  qor_core::relayout();
  ASSERT_FALSE(heard->empty());
  // Only the first and last entries are compared, so the test does not depend on how many times a
  // pass places the node.
  EXPECT_EQ(heard->front(), "placed");
  EXPECT_EQ(heard->back(), "clicked, tree free");
}

TEST_F(TreeWrappers, EveryFormRunsTheDeferredClosuresAndRefusesNesting) {
  int ran = 0;
  qor_core::defer_until_flushed([&] { ++ran; });
  // With nothing dirty there is no change to commit, so the closure's run cannot be owed to one.
  EXPECT_FALSE(qor_core::tree_state().dirty);
  const NodeId r = root();
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).kind(r).has_value(); });
  EXPECT_EQ(ran, 1) << "a form that changed nothing still runs the deferred closures";

  // Each of these borrows the tree by itself, so calling one from inside another borrow must panic
  // and not hand out a second reference.
  const std::vector<std::function<void()>> forms = {
      [] { qor_core::relayout(); },
      [&] { qor_core::first_child_bottom(root()); },
      [] { qor_core::capability_supported(qor_core::Cap::DateTimePicker); },
  };
  for (const auto& form : forms) {
    // The expectation sits inside the closure, so the panic is caught there and does not unwind
    // through the outer borrow.
    tree([&](Tree&) { EXPECT_THROW(form(), qor::Panic); });
  }
}

TEST_F(TreeWrappers, TheTryFormsAnswerNoneWhileTheTreeIsBusy) {
  const NodeId list = native("qor.list");
  const NodeId r = root();
  // The last line must read this value back, which shows that the earlier nullopt came from the
  // busy tree and not from the backend.
  script().dark = true;
  int deferred = 0;
  tree([&](Tree&) {
    // An event and a closure are handed over while the borrow is held, so the try forms below have
    // work that they could wrongly flush.
    qor_core::dispatch_event(r.bits(), TreeEvent::Clicked{});
    qor_core::defer_until_flushed([&] { ++deferred; });
    // Cleared within the borrow, so any entry found below would have to come from one of the
    // refused forms.
    clear_calls();
    EXPECT_EQ(try_is_dark(), std::nullopt);
    EXPECT_EQ(try_reduce_motion(), std::nullopt);
    EXPECT_EQ(qor_core::try_with_tree(
                  [&](Tree& t) { return qor_core::TreeLists(t).list_row_height(list, 1); }),
              std::nullopt);
    EXPECT_TRUE(calls().empty());
    // The refused calls must neither deliver queued work nor add to it, so the single entry is
    // still there after all three.
    EXPECT_EQ(qor_core::tree_state().pending_work.borrow()->size(), 1u) << "queue untouched";
    EXPECT_EQ(deferred, 0);
  });
  EXPECT_EQ(deferred, 1) << "the deferred closure ran once the tree was free";
  EXPECT_EQ(try_is_dark(), std::optional<bool>(true));
}

// A plain TEST sets up no tree. The try forms treat an absent tree like a busy one, while
// relayout, which has no way to say "none", panics.
TEST(TreeWrappersWithoutATree, TheTryFormsAnswerNone) {
  EXPECT_EQ(try_is_dark(), std::nullopt);
  EXPECT_EQ(try_reduce_motion(), std::nullopt);
  EXPECT_THROW(qor_core::relayout(), qor::Panic);
  // No fixture cleans up after this test, so it resets the thread's state itself before another
  // test runs on the same thread.
  qor::reset_thread_state_for_tests();
}

TEST_F(TreeWrappers, AListReorderHandlerReplacesTheEarlierOne) {
  const NodeId list = native("qor.list");
  // Builds a handler that ignores both positions and answers with its own number, so the result
  // tells which handler ran.
  auto answer = [](std::size_t result) {
    return qor::share_fn<qor::Expected<std::size_t>(std::size_t, std::size_t)>(
        [result](std::size_t, std::size_t) { return qor::Expected<std::size_t>(result); });
  };
  const qor_core::ReorderOverride first = answer(1);
  // The setter returns the handler it displaced, null for the first one, so the caller gets hold
  // of the earlier handler.
  EXPECT_EQ(qor_core::set_list_reorder_handler(list, first), nullptr);
  EXPECT_EQ(qor_core::set_list_reorder_handler(list, answer(2)), first);
  // 2 is the second handler's number; the displaced one would have answered 1.
  EXPECT_EQ(qor_core::script_list_reorder(list, 0, 3).value(), 2u);
}

TEST_F(TreeWrappers, PlatformServicesWithFixedAnswers) {
  int callbacks = 0;
  tree([&](Tree& t) {
    // Asked twice, to show that the first call does not change the answer to the next.
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(qor_core::TreePlatform(t).native_back());
      EXPECT_TRUE(qor_core::TreeNodeProps(t).transitions_settled());
    }
    // The check inside the borrow proves that the callback ran synchronously; the same check after
    // the borrow proves that no second run had been queued.
    qor_core::TreePlatform(t).run_native_callback(
        1, 2, 3, [&](GObject*, std::uint64_t, std::uint64_t, std::uint64_t) { ++callbacks; });
    EXPECT_EQ(callbacks, 1) << "run before returning";
  });
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(
      qor_core::with_tree([](Tree& t) { return qor_core::TreePlatform(t).native_back(); }));
  EXPECT_TRUE(qor_core::with_tree(
      [](Tree& t) { return qor_core::TreeNodeProps(t).transitions_settled(); }));
}

TEST_F(TreeWrappers, NodeServicesReachOnlyLiveWidgets) {
  const NodeId widget = native("qor.split");
  const NodeId bare = plain();
  const NodeId stale{3, 999};
  clear_calls();
  tree([&](Tree& t) {
    // One node is live but has no widget, the other handle matches no node. Both must be turned
    // away before the backend is reached.
    for (NodeId node : {bare, stale}) {
      EXPECT_FALSE(qor_core::TreeWindows(t).set_split_pane_visible(node, true, false));
      qor_core::TreeLayout(t).set_visible(node, false);
    }
    EXPECT_TRUE(calls().empty()) << "no widget, no backend call";
    // This false has another cause than the ones above: the call does reach the backend, as the
    // recorded split-panes line shows, and the backend declines.
    EXPECT_FALSE(qor_core::TreeWindows(t).set_split_pane_visible(widget, true, false))
        << "the recording backend has no split";
    qor_core::TreeLayout(t).set_visible(widget, false);
  });
  EXPECT_EQ(calls(), (Calls{"split-panes " + name(widget) + " true false",
                            "visible " + name(widget) + " false"}));
}

// A node hidden with set_visible hides its whole subtree, widget or not, until shown again.
TEST_F(TreeWrappers, HidingANodeHidesItsSubtreeUntilItIsShownAgain) {
  const NodeId page = native("qor.split");
  const NodeId bare = plain();
  const NodeId leaf = native("qor.label");
  const NodeId beside = plain();
  append(root(), page);
  append(page, bare);
  append(bare, leaf);
  append(root(), beside);
  // Collects in a fixed order, so results compare as plain lists. beside is the control: as a
  // sibling of page it lies outside the hidden subtree and must not appear in any result.
  const auto hidden = [&] {
    std::vector<NodeId> out;
    tree([&](Tree& t) {
      for (NodeId node : {page, bare, leaf, beside}) {
        if (qor_core::TreeLayout(t).in_hidden_subtree(node)) out.push_back(node);
      }
    });
    return out;
  };
  EXPECT_TRUE(hidden().empty());
  tree([&](Tree& t) { qor_core::TreeLayout(t).set_visible(page, false); });
  // Only page was marked; bare and leaf are reported because of their ancestor.
  EXPECT_EQ(hidden(), (std::vector<NodeId>{page, bare, leaf}));
  // Marked on its own account while already hidden through page. Each node keeps its own mark, so
  // showing page again frees page but leaves bare and leaf hidden.
  tree([&](Tree& t) { qor_core::TreeLayout(t).set_visible(bare, false); });
  tree([&](Tree& t) { qor_core::TreeLayout(t).set_visible(page, true); });
  EXPECT_EQ(hidden(), (std::vector<NodeId>{bare, leaf})) << "a node without a widget hides too";
  tree([&](Tree& t) { qor_core::TreeLayout(t).set_visible(bare, true); });
  EXPECT_TRUE(hidden().empty());
  // A handle that matches no node counts as not hidden.
  EXPECT_FALSE(qor_core::with_tree([](Tree& t) {
    return qor_core::TreeLayout(t).in_hidden_subtree(NodeId{3, 999});
  }));
}

TEST_F(TreeWrappers, CapturesAreArmedForLiveWindowsOnly) {
  const NodeId dialog = native("qor.container");
  const NodeId bare = plain("qor.container");
  clear_calls();
  auto request = [](std::optional<NodeId> window, std::uint32_t capture) {
    return qor_core::with_tree(
        [&](Tree& t) { return qor_core::TreeCaptures(t).request_capture(window, capture); });
  };
  EXPECT_EQ(request(NodeId{3, 999}, 1).error(), "window is gone");
  // bare is alive in the tree but has no widget, and it gets the same error as a stale handle.
  EXPECT_EQ(request(bare, 2).error(), "window is gone");
  EXPECT_TRUE(calls().empty()) << "a window that is gone is not asked for";
  EXPECT_TRUE(request(std::nullopt, 3).ok());
  // No window and the root node lead to the same target, "main", while another window is named by
  // its node.
  EXPECT_TRUE(request(root(), 4).ok());
  EXPECT_TRUE(request(dialog, 5).ok());
  EXPECT_EQ(calls(), (Calls{"request-capture main 3", "request-capture main 4",
                            "request-capture " + name(dialog) + " 5"}));
}

TEST_F(TreeWrappers, TheDestructiveStyleReachesOnlyANodesWidget) {
  const NodeId widget = native("qor.button");
  const NodeId bare = plain();
  clear_calls();
  EXPECT_FALSE(qor_core::apply_destructive_style(bare, true)) << "a layout node has no widget";
  EXPECT_FALSE(qor_core::apply_destructive_style(NodeId{3, 999}, true));
  EXPECT_TRUE(calls().empty()) << "no widget, no backend call";
  // The result says whether a widget was reached, not whether the style is now on: switching it
  // off returns true as well.
  EXPECT_TRUE(qor_core::apply_destructive_style(widget, false));
  EXPECT_TRUE(qor_core::apply_destructive_style(widget, true));
  EXPECT_EQ(calls(), (Calls{"destructive " + name(widget) + " false",
                            "destructive " + name(widget) + " true"}));
}

TEST_F(TreeWrappers, AnUnanimatedScrollIsImmediateAndAPieceScrollIsPosted) {
  const NodeId scroll = native("qor.scroll");
  append(root(), scroll);
  clear_calls();
  const qor_core::ScrollTarget top{qor_core::ScrollTarget::Top{}};
  EXPECT_TRUE(qor_core::with_tree(
      [&](Tree& t) { return qor_core::TreeNodeProps(t).scroll_to(scroll, top, false); }));
  // The final false is the animation flag passed above; the posted scroll below takes no such
  // flag, and its line ends in true.
  EXPECT_EQ(calls(), (Calls{"scroll " + name(scroll) + " 0 0 1 1 false"}));

  clear_calls();
  qor_core::post_scroll_to(scroll, {qor_core::ScrollTarget::Top{}});
  EXPECT_TRUE(calls().empty()) << "the scroll waits for the main loop";
  // Only running the loop carries the posted scroll out, so a test that skipped this would find no
  // call.
  loop.run_until_idle();
  EXPECT_EQ(calls(), (Calls{"scroll " + name(scroll) + " 0 0 1 1 true"}));
}

TEST_F(TreeWrappers, AWindowRootListedAtZeroSizeGoesWithItsSubtree) {
  const NodeId window = plain("qor.container");
  qor_core::with_tree([&](Tree& t) { qor_core::TreeWindows(t).add_window(window, 0.0, 0.0); });
  // The closure returns the list by value, so the checks below read a copy and need no borrow.
  const auto windows = tree([](Tree& t) { return tree_data(t).windows; });
  // The main window is already listed, so the added one is found at index 1.
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1].root, window);
  EXPECT_EQ(windows[1].width, 0.0);
  EXPECT_EQ(windows[1].height, 0.0);
  // Leaving the window list and dropping the root node are separate steps, and both are needed:
  // the first brings the list back to one entry, the second takes the node out of the tree.
  qor_core::with_tree([&](Tree& t) {
    qor_core::TreeWindows(t).remove_window(window);
    qor_core::TreeStructure(t).detach(window);
  });
  EXPECT_EQ(tree([](Tree& t) { return tree_data(t).windows.size(); }), 1u);
  EXPECT_FALSE(qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(window); }));
}

}  // namespace
}  // namespace tree_wrappers_test
