/*
 * Checks how the element tree keeps its nodes and the native widgets in step while nodes are
 * attached, moved, reordered and detached. Nodes without a widget are transparent to the native
 * side: their widgets hang under the nearest ancestor that has one, and many tests check the
 * positions this yields. The tests build a tree through the fixture, clear the recorded calls,
 * change the structure and compare the log; some also read flags and side tables in
 * `tree_data(t)`. Literal names such as "4v1" rely on creation order: the root is 1 and the first
 * node a test creates is 2, so adding or reordering node creation changes the expected strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace tree_structure_test {
namespace {

using qor_core::NodeId;
using qor_core::Tree;
using Calls = std::vector<std::string>;

class TreeStructure : public qor_core_test::TreeFixture {
 protected:
  // Runs `body` on the tree and returns the panic's message, or "no panic" when it finishes, so a
  // missing panic shows up as a readable mismatch. Other exceptions pass through and fail the
  // test.
  std::string panic_of(const std::function<void(Tree&)>& body) {
    try {
      tree(body);
    } catch (const qor::Panic& panic) {
      return panic.what();
    }
    return "no panic";
  }
};

// The root already holds `before` at native position 0. Attaching the group then adds its three
// widgets at 1, 2 and 3 in tree order; `b` sits one level deeper, inside another widgetless node,
// and still lands between `a` and `c`.
TEST_F(TreeStructure, AWidgetlessSubtreeAttachesEachNativeViewAtConsecutivePositions) {
  NodeId before = native("qor.label");
  append(root(), before);
  NodeId group = plain();
  NodeId a = native("qor.label");
  NodeId inner = plain();
  NodeId b = native("qor.button");
  NodeId c = native("qor.label");
  append(group, a);
  append(group, inner);
  append(inner, b);
  append(group, c);
  // Drops what building the group logged, so the list below is the effect of the single append
  // that follows.
  clear_calls();
  append(root(), group);
  EXPECT_EQ(calls(), (Calls{"attach 4v1 under 1v1 at 1", "attach 6v1 under 1v1 at 2",
                            "attach 7v1 under 1v1 at 3"}));
  tree([&](Tree& t) {
    EXPECT_EQ(qor_core::TreeStructure(t).parent(group), qor_core::TreeStructure(t).root());
    EXPECT_EQ(qor_core::TreeStructure(t).child_count(group), 3U);
  });
}

// `insert_child` returns the child it placed. An index past the end appends: 99 puts the node
// fourth, and its widget at native position 3.
TEST_F(TreeStructure, InsertingPlacesTheWidgetAmongItsNativeSiblings) {
  NodeId first = native("qor.label");
  NodeId last = native("qor.label");
  append(root(), first);
  append(root(), last);
  NodeId middle = native("qor.label");
  NodeId past_end = native("qor.label");
  clear_calls();
  tree([&](Tree& t) {
    EXPECT_EQ(qor_core::TreeStructure(t).insert_child(qor_core::TreeStructure(t).root(), middle, 1),
              middle);
    EXPECT_EQ(
        qor_core::TreeStructure(t).insert_child(qor_core::TreeStructure(t).root(), past_end, 99),
        past_end);
    EXPECT_EQ(tree_data(t).node(qor_core::TreeStructure(t).root())->children,
              (std::vector<NodeId>{first, middle, last, past_end}));
  });
  EXPECT_EQ(calls(), (Calls{"attach 4v1 under 1v1 at 1", "attach 5v1 under 1v1 at 3"}));
}

// Measure marks climb from the new child's parent and stop at the boundary, which is itself
// marked. The root above it is only marked for placing.
TEST_F(TreeStructure, AttachingMarksTheChainUpToTheFirstRelayoutBoundary) {
  NodeId boundary = tree([](Tree& t) {
    return qor_core::TreeStructure(t).create_node("qor.layout", qor_core::LabelProps{}, nullptr, {},
                                                  false, true, {});
  });
  NodeId inner = plain();
  append(root(), boundary);
  append(boundary, inner);
  tree([&](Tree& t) {
    // Building the tree has already set these flags, so they are cleared before the one append
    // that is measured.
    for (NodeId id : {qor_core::TreeStructure(t).root(), boundary, inner}) {
      tree_data(t).node(id)->needs_measure = false;
      tree_data(t).node(id)->needs_place = false;
    }
    tree_data(t).needs_layout = false;
    qor_core::TreeStructure(t).append_child(
        inner, qor_core::TreeStructure(t).create_node("qor.label", qor_core::LabelProps{}, nullptr,
                                                      {}, true, false, {}));
    EXPECT_TRUE(tree_data(t).node(inner)->needs_measure);
    EXPECT_TRUE(tree_data(t).node(boundary)->needs_measure);
    EXPECT_FALSE(tree_data(t).node(qor_core::TreeStructure(t).root())->needs_measure);
    EXPECT_TRUE(tree_data(t).node(qor_core::TreeStructure(t).root())->needs_place);
    EXPECT_TRUE(tree_data(t).needs_layout);
  });
}

// The tree is root, top, then label and cell under top, with deep under label. Detaching top has
// to drop all four nodes together with the handlers, links and listened gestures keyed to them, or
// those tables would keep entries for nodes that no longer exist.
TEST_F(TreeStructure, DetachRemovesTheWholeSubtreeAndQueuesItsWidgets) {
  NodeId top = plain();
  NodeId label = native("qor.label");
  NodeId cell = native("qor.list_cell");
  NodeId deep = native("qor.button");
  append(root(), top);
  append(top, label);
  append(top, cell);
  append(label, deep);
  tree([&](Tree& t) {
    qor_core::TreeHandlers(t).add_handler(
        label, qor::share_fn<void(const qor_core::TreeEvent&)>([](auto&) {}));
    qor_core::TreeHandlers(t).link_nodes(deep, top);
    tree_data(t).listened_kinds[deep] = {qor_core::GestureKind::Tap};
  });
  clear_calls();
  tree([&](Tree& t) {
    qor_core::TreeStructure(t).detach(top);
    for (NodeId id : {top, label, cell, deep})
      EXPECT_FALSE(qor_core::TreeStructure(t).contains(id));
    EXPECT_EQ(qor_core::TreeStructure(t).child_count(qor_core::TreeStructure(t).root()), 0U);
    EXPECT_TRUE(qor_core::TreeHandlers(t).handlers(label).empty());
    EXPECT_TRUE(tree_data(t).links.empty());
    EXPECT_TRUE(tree_data(t).listened_kinds.empty());
    // Widgets are queued for unmounting rather than unmounted on the spot. The list cell's widget
    // is not in the queue, although it is taken out of its native parent like the label's.
    std::vector<std::string> queued;
    for (const auto& pending : tree_data(t).pending_unmounts) {
      queued.push_back(std::string(pending.kind) + " " +
                       qor_testing::RecordingBackend::name_of(pending.widget.get()));
    }
    // Sorted so that the test doesn't depend on the order in which the subtree is walked.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (Calls{"qor.button 5v1", "qor.label 3v1"}));
  });
  // Only the native views directly under the native ancestor are taken out of it.
  std::vector<std::string> detached = calls();
  std::sort(detached.begin(), detached.end());
  // `deep` is missing here because its widget sits inside the label's and leaves along with it.
  EXPECT_EQ(detached, (Calls{"detach 3v1 from 1v1", "detach 4v1 from 1v1"}));
}

// The cell is never appended to the list; the record in `list_nodes` is the one thing that ties
// them together. Detaching the list must follow that record to remove the cell's node and dispose
// its owner, and it queues just the list's own widget.
TEST_F(TreeStructure, DetachingAListDisposesTheOwnersOfItsCells) {
  NodeId list = native("qor.list");
  append(root(), list);
  NodeId cell = native("qor.list_cell");
  qor_reactive::OwnerKey owner = qor_reactive::create_detached_owner();
  tree([&](Tree& t) {
    qor_core::ListCell record;
    record.cell = cell;
    record.owner = owner;
    tree_data(t).list_nodes[list].cells.emplace(1, std::move(record));
  });
  tree([&](Tree& t) {
    qor_core::TreeStructure(t).detach(list);
    EXPECT_FALSE(qor_core::TreeStructure(t).contains(cell));
    EXPECT_TRUE(tree_data(t).list_nodes.empty());
    ASSERT_EQ(tree_data(t).pending_unmounts.size(), 1U);
    EXPECT_EQ(tree_data(t).pending_unmounts[0].kind, "qor.list");
  });
  EXPECT_FALSE(qor_reactive::owner_alive(owner));
}

// Detaching twice is harmless to the nodes: the root stays the single live one. The second call
// still sets `needs_layout`, so callers can't take that flag as proof that something was removed.
TEST_F(TreeStructure, DetachOfAStaleKeyOnlyAsksForLayout) {
  NodeId gone = plain();
  tree([&](Tree& t) {
    qor_core::TreeStructure(t).detach(gone);
    tree_data(t).needs_layout = false;
    qor_core::TreeStructure(t).detach(gone);
    EXPECT_TRUE(tree_data(t).needs_layout);
    EXPECT_EQ(tree_data(t).nodes.live_count(), 1U);
  });
  EXPECT_TRUE(calls().empty());
}

// The search goes down as long as a node has exactly one child, and it gives up after a fixed
// depth. Fifteen widgetless levels above the leaf are still crossed; sixteen are not.
TEST_F(TreeStructure, NativeViewUnderFollowsSingleChildrenFifteenLevelsDown) {
  // Builds a line of widgetless nodes ending in one with a widget and returns both ends. The top
  // counts as the first level, which is why the loop starts at 1: `chain(15)` adds 14 more nodes.
  auto chain = [&](int widgetless_levels) {
    NodeId top = plain();
    NodeId at = top;
    for (int level = 1; level < widgetless_levels; ++level) {
      NodeId next = plain();
      append(at, next);
      at = next;
    }
    NodeId leaf = native("qor.label");
    append(at, leaf);
    return std::pair{top, leaf};
  };
  const std::pair<NodeId, NodeId> found = chain(15);
  const std::pair<NodeId, NodeId> missed = chain(16);
  tree([&](Tree& t) {
    EXPECT_EQ(qor_core::TreeStructure(t).native_view_under(found.first), found.second);
    EXPECT_EQ(qor_core::TreeStructure(t).native_view_under(missed.first), std::nullopt);
    // A node with a widget of its own is its own answer.
    EXPECT_EQ(qor_core::TreeStructure(t).native_view_under(found.second), found.second);
  });
  // Two children make the answer ambiguous, so none is given, though both have widgets.
  NodeId forked = plain();
  append(forked, native("qor.label"));
  append(forked, native("qor.label"));
  tree([&](Tree& t) {
    EXPECT_EQ(qor_core::TreeStructure(t).native_view_under(forked), std::nullopt);
  });
}

TEST_F(TreeStructure, ReparentRefusesCyclesAndWindowRootsAndMovesWidgets) {
  NodeId left = native("qor.container");
  NodeId right = native("qor.container");
  NodeId mover = plain();
  NodeId label = native("qor.label");
  append(root(), left);
  append(root(), right);
  append(left, mover);
  append(mover, label);
  clear_calls();
  tree([&](Tree& t) {
    // Three refusals: a node under itself, a node under its own descendant (`label` lies below
    // `left`), and a window root. The fourth call asks for the parent the node already has, which
    // succeeds without touching a widget.
    EXPECT_FALSE(qor_core::TreeStructure(t).reparent(mover, mover));
    EXPECT_FALSE(qor_core::TreeStructure(t).reparent(left, label));
    EXPECT_FALSE(qor_core::TreeStructure(t).reparent(qor_core::TreeStructure(t).root(), right));
    EXPECT_TRUE(qor_core::TreeStructure(t).reparent(mover, left));  // already there
  });
  EXPECT_TRUE(calls().empty());
  tree([&](Tree& t) {
    EXPECT_TRUE(qor_core::TreeStructure(t).reparent(mover, right));
    EXPECT_EQ(qor_core::TreeStructure(t).parent(mover), right);
    EXPECT_EQ(qor_core::TreeStructure(t).child_count(left), 0U);
  });
  // The mover has no widget, so its label's widget is the one that changes native parents, from 2
  // (`left`) to 3 (`right`).
  EXPECT_EQ(calls(), (Calls{"detach 5v1 from 2v1", "attach 5v1 under 3v1 at 0"}));
}

// Passing the order the children already have is a no-op that marks nothing. A new order marks the
// parent for placing, yet sends no call to the backend: the widgets stay attached as they were.
TEST_F(TreeStructure, SetChildrenReordersWithoutMovingWidgets) {
  NodeId a = native("qor.label");
  NodeId b = native("qor.label");
  append(root(), a);
  append(root(), b);
  clear_calls();
  tree([&](Tree& t) {
    // The appends above left both marks set; they are cleared so that the no-op case can be told
    // from the real reorder.
    tree_data(t).needs_layout = false;
    tree_data(t).node(qor_core::TreeStructure(t).root())->needs_place = false;
    qor_core::TreeStructure(t).set_children(qor_core::TreeStructure(t).root(), {a, b});
    EXPECT_FALSE(tree_data(t).needs_layout);
    EXPECT_FALSE(tree_data(t).node(qor_core::TreeStructure(t).root())->needs_place);
    qor_core::TreeStructure(t).set_children(qor_core::TreeStructure(t).root(), {b, a});
    EXPECT_TRUE(tree_data(t).needs_layout);
    EXPECT_TRUE(tree_data(t).node(qor_core::TreeStructure(t).root())->needs_place);
    EXPECT_EQ(qor_core::TreeStructure(t).first_child(qor_core::TreeStructure(t).root()), b);
  });
  EXPECT_TRUE(calls().empty());
}

// Using a detached node as parent or child panics, with a different message for each, instead of
// being ignored as a stale `detach` is.
TEST_F(TreeStructure, AttachingToOrFromAMissingNodeIsAProgrammingError) {
  NodeId gone = plain();
  NodeId child = plain();
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(gone); });
  EXPECT_EQ(panic_of([&](Tree& t) { qor_core::TreeStructure(t).append_child(gone, child); }),
            "attach to missing parent");
  EXPECT_EQ(panic_of([&](Tree& t) {
              qor_core::TreeStructure(t).append_child(qor_core::TreeStructure(t).root(), gone);
            }),
            "attach missing child");
  // The refused child is not left behind in the parent's list.
  tree([&](Tree& t) {
    EXPECT_EQ(qor_core::TreeStructure(t).child_count(qor_core::TreeStructure(t).root()), 0U);
  });
}

// A node links to at most one other: linking to itself is ignored and a second link replaces the
// first. A detached source adds no entry, so the size stays at 1.
TEST_F(TreeStructure, LinksHintsAndTheRowFlag) {
  NodeId a = plain();
  NodeId b = plain();
  tree([&](Tree& t) {
    qor_core::TreeHandlers(t).link_nodes(a, a);
    EXPECT_TRUE(tree_data(t).links.empty());
    qor_core::TreeHandlers(t).link_nodes(a, b);
    qor_core::TreeHandlers(t).link_nodes(a, qor_core::TreeStructure(t).root());
    EXPECT_EQ(tree_data(t).links.at(a), qor_core::TreeStructure(t).root());
    NodeId gone = qor_core::TreeStructure(t).create_node("qor.layout", qor_core::LabelProps{},
                                                         nullptr, {}, false, false, {});
    qor_core::TreeStructure(t).detach(gone);
    qor_core::TreeHandlers(t).link_nodes(gone, a);
    EXPECT_EQ(tree_data(t).links.size(), 1U);

    // The hints are packed in one number: the flag at bit 32, byte b from bit 24, byte a from bit
    // 16 and the word below that. This patch sets the flag, 7 and 42.
    qor_core::TreeLayout(t).set_layout_hints(
        a, (std::uint64_t{1} << 32) | (std::uint64_t{7} << 24) | (std::uint64_t{255} << 16) | 42);
    qor_core::LayoutHints hints = tree_data(t).node(a)->layout_hints;
    EXPECT_TRUE(hints.hint_flag);
    EXPECT_EQ(hints.hint_byte_b, 7);
    EXPECT_EQ(hints.hint_byte_a, 255);
    EXPECT_EQ(hints.hint_word, 42);
    // Unset parts of a patch leave the hints alone; the flag is never cleared.
    qor_core::TreeLayout(t).set_layout_hints(a,
                                             (std::uint64_t{255} << 24) | (std::uint64_t{9} << 16));
    hints = tree_data(t).node(a)->layout_hints;
    EXPECT_TRUE(hints.hint_flag);
    EXPECT_EQ(hints.hint_byte_b, 7);
    EXPECT_EQ(hints.hint_byte_a, 9);
    EXPECT_EQ(hints.hint_word, 42);

    tree_data(t).node(b)->layout_hints.row_flag = true;
    qor_core::TreeLayout(t).copy_layout_flag(a, b);
    EXPECT_TRUE(tree_data(t).node(a)->layout_hints.row_flag);
    // With its source gone the copy writes false, so it clears the flag instead of keeping the old
    // value.
    qor_core::TreeStructure(t).detach(b);
    qor_core::TreeLayout(t).copy_layout_flag(a, b);
    EXPECT_FALSE(tree_data(t).node(a)->layout_hints.row_flag);
  });
}

}  // namespace
}  // namespace tree_structure_test
