// The flattened tree on a backend that supports trees only with limits: a List of the visible
// rows with expander glyphs and indentation, its selection rules, and the cells' row identity.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree_queries.hpp"
#include "tree_test_support.hpp"

namespace qor_pieces_test::tree_flat_test {
namespace {

using qor_core::TreeEvent;
using Texts = std::vector<std::string>;

// Builds trees on a backend with limited tree support, where build() returns a qor.list node
// instead of a tree node. Tests send TreeEvents to that node, call settle(), and then read the
// rows through the list source, the updates from the recorded calls and the callbacks' notes from
// `told`. A cell exists only once show_row has bound it, so glyph, tap_glyph and inset need that
// call for their key first.
class FlatTree : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // Has to be set before a test builds its tree, because the support level decides which kind of
    // node build() returns.
    support_trees(qor_core::SupportLevel::SupportedWithLimits);
  }

  // A tree whose rows carry the element id "row:<key>" and which notes expansions.
  NodeTree noted_tree() {
    return tree()
        .row_id([](const std::string& key) {
          return qor_core::ElementId{"row:" + key, nullptr};
        })
        .on_expand([told = told](const std::string& key, bool on) {
          // `told` is a fixture member, so the init-capture copies the pointer itself; a plain
          // capture would hold `this` instead.
          told->push_back(fmt::format("expand {} {}", key, on));
        });
  }

  // The tree keys of the rows the List shows, in order.
  std::vector<std::uint64_t> shown(NodeId list) {
    // The source is handed out of with_tree, so its callbacks below run after the tree access has
    // ended.
    const qor_core::SharedListSource source = qor_core::with_tree([&](qor_core::Tree& t) {
                                                return qor_core::TreeLists(t).list_source(list);
                                              }).value();
    std::vector<std::uint64_t> keys;
    // Each index stays below row_count, which is why the row_key result is dereferenced without a
    // check.
    for (std::size_t i = 0; i < (*source->row_count)(); ++i) keys.push_back(*(*source->row_key)(i));
    return keys;
  }
  // The List's row key is row_key_of applied to the tree key, so expectations for shown() go
  // through the same mapping.
  static std::vector<std::uint64_t> list_keys(const Texts& texts) {
    std::vector<std::uint64_t> keys;
    for (const std::string& text : texts) keys.push_back(qor_pieces::row_key_of(key_of(text)));
    return keys;
  }

  // Shows the List's row at `position` in `item`.
  void show_row(NodeId list, std::uint64_t position, GObject* item) {
    (*views().lists.at(name(list)).bind_row)(position, item);
    // Lets pending work run, so that callers can query the cell's nodes right away.
    settle();
  }
  // Finds the cell by the id that noted_tree() gives it. It throws when no bound cell shows the
  // key, because value() is then called on an empty optional.
  NodeId row(const std::string& key) { return node_with_id("row:" + key).value(); }
  // Inside a row: the indent's line, whose first child is the glyph's tap target.
  NodeId line_of(NodeId row_node) { return first_child(row_node); }
  // The node must have a child, since value() is taken without a check.
  NodeId first_child(NodeId node) {
    return qor_core::with_tree(
               [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).first_child(node); })
        .value();
  }
  std::string glyph(const std::string& key) {
    // The label may sit at some depth below the tap target, so the loop follows first children
    // until it meets one.
    NodeId at = first_child(line_of(row(key)));
    while (kind_of(at) != "qor.label") at = first_child(at);
    return qor_core::with_tree([&](qor_core::Tree& tree) {
             return qor_core::TreeStructure(tree).node_snapshot(at);
           })
        ->text;
  }
  void tap_glyph(const std::string& key) {
    // The tap goes to the node from which glyph() starts its search.
    send(first_child(line_of(row(key))), TreeEvent::Tapped{});
    settle();
  }
  // The row's inset at its next measure, with the cell laid out at a new width.
  double inset(NodeId list, GObject* item, const std::string& key) {
    // Being static, the width grows across all calls and is never the one used just before: the
    // first call lays out at 410, the next at 420.
    static double width = 400;
    width += 10;
    (*views().lists.at(name(list)).row_width)(item, width);
    // The indentation appears as the x of the line's frame inside the row: 0 for a root, 14 one
    // level down.
    const NodeId line = line_of(row(key));
    return qor_core::with_tree(
               [&](qor_core::Tree& t) { return qor_core::TreeLayout(t).frame(line); })
        .value()
        .x;
  }
  // Returns only what follows the node's name and kind, so "update <name> qor.list select [1]"
  // becomes "select [1]".
  Calls list_updates(NodeId list) const {
    const std::string head = "update " + name(list) + " qor.list ";
    Calls out;
    for (const std::string& line : calls()) {
      // With position 0, rfind can only match at the start of the line, so it works as a prefix
      // test.
      if (line.rfind(head, 0) == 0) out.push_back(line.substr(head.size()));
    }
    return out;
  }
};

TEST_F(FlatTree, GlyphsShowExpansionAndATapOpensARow) {
  // B is a child of A and nothing is expanded, so the List starts with two rows, A and L.
  rows.set({{"A", std::nullopt}, {"B", "A"}, {"L", std::nullopt}});
  const NodeId list = noted_tree().build(root());
  EXPECT_EQ(kind_of(list), "qor.list");
  EXPECT_EQ(shown(list), list_keys({"A", "L"}));
  const qor_core::GRef<GObject> a = qor_testing::RecordingBackend::make_widget("a");
  show_row(list, 0, a.get());
  EXPECT_EQ(glyph("A"), "▶");

  // A's cell is not bound again after the tap: its glyph has to change in the cell already shown.
  tap_glyph("A");
  EXPECT_EQ(shown(list), list_keys({"A", "B", "L"}));
  EXPECT_EQ(glyph("A"), "▼");
  EXPECT_EQ(*told, Calls{"expand A true"});
  // B gets a widget of its own. Bound to `a`, it would take over A's cell, and glyph("A") further
  // down would find no row.
  const qor_core::GRef<GObject> b = qor_testing::RecordingBackend::make_widget("b");
  show_row(list, 1, b.get());
  // A leaf still has the glyph's label node, only with an empty text.
  EXPECT_EQ(glyph("B"), "");
  EXPECT_EQ(inset(list, b.get(), "B"), 14.0);

  // A leaf's glyph does nothing.
  tap_glyph("B");
  EXPECT_EQ(shown(list), list_keys({"A", "B", "L"}));
  EXPECT_EQ(*told, Calls{"expand A true"});

  // The tree's expansion event collapses it again.
  send(list, TreeEvent::RowExpanded{key_of("A"), false});
  settle();
  EXPECT_EQ(shown(list), list_keys({"A", "L"}));
  EXPECT_EQ(glyph("A"), "▶");
}

TEST_F(FlatTree, ASectionHeaderInTheSelectionIsRefusedAndThePreviousOneRestored) {
  // With sections on, h counts as a section header because it is a root with children.
  rows.set({{"h", std::nullopt}, {"a", "h"}, {"b", "h"}});
  const NodeId list = noted_tree()
                          .sections(true)
                          .on_select([told = told](const Texts& keys) {
                            told->push_back(fmt::format("select [{}]", fmt::join(keys, ", ")));
                          })
                          .build(root());
  // The children have positions only while h is open: h is 0, a is 1 and b is 2.
  send(list, TreeEvent::RowExpanded{key_of("h"), true});
  settle();
  ASSERT_EQ(shown(list), list_keys({"h", "a", "b"}));
  // Drops the note about opening h, so that only selections are compared below.
  told->clear();
  send(list, TreeEvent::Selected{2});
  settle();
  EXPECT_EQ(*told, Calls{"select [b]"});
  // The second round starts from the selection the first one restored. A restore sent only when
  // the stored selection differs would pass once and fail here.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    clear_calls();
    // Position 0 is the header and 1 is a. The whole selection is refused; a is not kept on its
    // own.
    send(list, TreeEvent::RowsSelected{{0, 1}});
    settle();
    EXPECT_EQ(*told, Calls{"select [b]"});
    EXPECT_EQ(list_updates(list), Calls{"select [2]"});
  }
}

TEST_F(FlatTree, SelectionOptionsDecideTheListsHandlersAndPositions) {
  rows.set({{"A", std::nullopt}, {"B", "A"}});
  const NodeId bare = tree().build(root());
  // The tree's own handler only.
  EXPECT_EQ(qor_core::with_tree(
                [&](qor_core::Tree& t) { return qor_core::TreeHandlers(t).handlers(bare).size(); }),
            1U);

  // A selected row under a collapsed parent has no position until the parent opens.
  clear_calls();
  const NodeId chosen = tree().selected([] { return Texts{"B"}; }).build(root());
  settle();
  // Only the last update counts, as the build may send others before it.
  EXPECT_EQ(list_updates(chosen).back(), "select []");
  send(chosen, TreeEvent::RowExpanded{key_of("A"), true});
  settle();
  // The application's keys are the same as before, but B now has position 1 below A, so the
  // selection is sent again.
  EXPECT_EQ(list_updates(chosen).back(), "select [1]");
}

TEST_F(FlatTree, AnApplicationSelectionInsideClosedBranchesOpensNothingAndIsNotShown) {
  rows.set(chain());
  // The closure below holds a copy of this signal, and the copy sees later set() calls because
  // both refer to the same stored value.
  auto wanted = qor_reactive::Signal<Texts>::create({"E"});
  auto expanded = qor_reactive::Signal<qor_pieces::KeyTextSet>::create({});
  const NodeId list =
      noted_tree()
          .expanded(qor_reactive::Binding<qor_pieces::KeyTextSet>::from_signal(expanded))
          .selected([wanted] { return wanted.get(); })
          .build(root());
  settle();
  EXPECT_EQ(list_updates(list).back(), "select [1]");

  // The branches stay closed: no expansion is told and the hidden row has no position.
  wanted.set({"C"});
  settle();
  EXPECT_TRUE(told->empty());
  // The bound set is checked besides `told`, since an expansion could be written there without a
  // call to on_expand.
  EXPECT_TRUE(expanded.get_untracked().empty());
  EXPECT_EQ(shown(list), list_keys({"A", "E"}));
  EXPECT_EQ(list_updates(list).back(), "select []");

  // Once the user opens them, the row is shown selected.
  send(list, TreeEvent::RowExpanded{key_of("A"), true});
  send(list, TreeEvent::RowExpanded{key_of("B"), true});
  settle();
  // D is not among the rows because its parent C is still closed; C itself gets position 2.
  EXPECT_EQ(shown(list), list_keys({"A", "B", "C", "E"}));
  EXPECT_EQ(list_updates(list).back(), "select [2]");
}

TEST_F(FlatTree, ARecycledCellShowsItsNewRowAtItsDepth) {
  rows.set({{"A", std::nullopt}, {"X", "A"}, {"B", "X"}});
  const NodeId list = noted_tree().build(root());
  send(list, TreeEvent::RowExpanded{key_of("A"), true});
  send(list, TreeEvent::RowExpanded{key_of("X"), true});
  settle();
  ASSERT_EQ(shown(list), list_keys({"A", "X", "B"}));
  const qor_core::GRef<GObject> item = qor_testing::RecordingBackend::make_widget("item");
  show_row(list, 0, item.get());
  // Kept to show that the same node is reused, although its element id changes from "row:A" to
  // "row:B".
  const NodeId cell_row = row("A");
  EXPECT_EQ(inset(list, item.get(), "A"), 0.0);
  ASSERT_EQ(cells->size(), 1U);

  // The same widget now gets position 2, as when a view recycles a cell. The cell's key signal
  // changes and no second cell is built.
  show_row(list, 2, item.get());
  EXPECT_EQ(cells->size(), 1U);
  EXPECT_EQ(cells->at(0).key.get_untracked(), "B");
  EXPECT_EQ(row("B"), cell_row);
  // Not before the next measure; then two steps of the default indent.
  EXPECT_EQ(inset(list, item.get(), "B"), 28.0);
}

TEST_F(FlatTree, ARowsAccessoryMenuIsBuiltForItsCurrentKey) {
  rows.set({{"A", std::nullopt}, {"B", std::nullopt}});
  const NodeId list =
      noted_tree()
          .accessory([](const std::string& key) {
            return std::vector<qor_pieces::MenuEntry>{qor_pieces::MenuEntry::item("Rename " + key)};
          })
          .build(root());
  const qor_core::GRef<GObject> item = qor_testing::RecordingBackend::make_widget("item");
  show_row(list, 0, item.get());
  const NodeId row_node = row("A");
  // The builder is fetched once and called twice, so it has to look up the row's key when it runs
  // and not when it was made.
  const qor_core::ContextMenuBuilder menu = qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeHandlers(tree).context_menu_for(row_node);
  });
  ASSERT_TRUE(menu);
  EXPECT_EQ((*menu)(0, 0).size(), 1U);
  // The row's key has left the tree: the menu is empty.
  rows.set({{"B", std::nullopt}});
  settle();
  EXPECT_TRUE((*menu)(0, 0).empty());
}

TEST_F(FlatTree, TheListsNodeCarriesTheTreeForMovesAndReveals) {
  rows.set({{"A", std::nullopt}, {"B", "A"}, {"C", "B"}});
  auto revealed = qor_reactive::Signal<std::optional<std::string>>::create(std::nullopt);
  const NodeId list =
      noted_tree()
          .movable(true)
          .on_move([told = told](const std::string& key, const std::optional<std::string>& parent,
                                 std::optional<std::uint64_t>) {
            told->push_back(fmt::format("move {} {}", key, parent.value_or("-")));
          })
          .reveal(qor_reactive::Binding<std::optional<std::string>>::from_signal(revealed))
          .build(root());
  // Although the node is a List, it carries a tree source, which lets moves and reveals name rows
  // by tree key.
  const qor_core::SharedTreeSource source = tree_source(list);
  // No label closure was given, so the text is empty and does not fall back to the key.
  EXPECT_EQ((*source->label_text)(key_of("A")), "");
  EXPECT_FALSE(source->accessory.has_value());
  EXPECT_FALSE((*source->is_expanded)(key_of("A")));
  // on_move only notes the move and leaves the rows alone, so C is still below B when the next
  // move is judged.
  EXPECT_TRUE(qor_core::move_tree_row(list, key_of("C"), std::nullopt, std::nullopt));
  EXPECT_EQ(*told, Calls{"move C -"});
  // C is a descendant of A, so this move would close a loop.
  EXPECT_FALSE(qor_core::move_tree_row(list, key_of("A"), key_of("C"), std::nullopt));

  // The ancestors open nearest first, then the List scrolls to the row.
  told->clear();
  clear_calls();
  revealed.set("C");
  settle();
  EXPECT_EQ(*told, (Calls{"expand B true", "expand A true"}));
  EXPECT_EQ(shown(list), list_keys({"A", "B", "C"}));
  EXPECT_TRUE((*source->is_expanded)(key_of("A")));
  const Calls updates = list_updates(list);
  // A, B and C take positions 0 to 2. The search accepts the scroll anywhere among the updates and
  // does not check that it came last.
  EXPECT_NE(std::find(updates.begin(), updates.end(), "scroll_to_row 2"), updates.end());
}

}  // namespace
}  // namespace qor_pieces_test::tree_flat_test
