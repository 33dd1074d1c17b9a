/*
 * Drives the callbacks that a bound list or tree gives its native view, calling them directly as
 * that view would. A bind call on the tree stores the callbacks under the widget's name, and the
 * tests fetch them from there and check the cells, frames and source calls that result. Lists with
 * sections get most of the attention, because the native view counts header positions while the
 * source counts rows. The callbacks need the tree for themselves, so several tests call them from
 * inside a tree() block to pin down what happens when it is already in use.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "list_test_support.hpp"
#include "lists/list_state.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "tree/tree_driver.hpp"

namespace qor_core::list_callbacks_test {
namespace {

using qor_core_test::CountingHandle;
using Lines = std::vector<std::string>;

// Works out the key expected for a section header apart from the code under test. The occurrence
// number is mixed in so that a section key which opens twice, as 0xA does in A A B A, yields two
// different header keys; for occurrence 0 the product is zero and the section key goes in
// unchanged.
std::uint64_t header_key(std::uint64_t section, std::uint64_t occurrence) {
  return std::rotl(section ^ (occurrence * 0x9E3779B97F4A7C15ULL), 29) ^ 0xD1B54A32D192ED03ULL;
}

// Adds to the shared list fixture a look into the cell records and a log of which builder ran for
// which row.
class ListCallbacksTest : public qor_core_test::ListFixture {
 protected:
  // Finds the record by the item's key and returns a pointer into the list's own map, or null when
  // the item has no cell. The pointer is good only until that record is removed, so look it up
  // again after remove_row or a change of cell kind. A list that was never bound makes at() throw.
  ListCell* cell_record(NodeId list, GObject* item) {
    auto& cells = data().list_nodes.at(list).cells;
    auto found = cells.find(item_key(item));
    return found == cells.end() ? nullptr : &found->second;
  }
  // The text of the label a row cell holds.
  std::string shown_in(NodeId cell) {
    const Node& node = data().live(cell);
    if (node.children.empty()) return "<empty>";
    return qor_testing::RecordingBackend::name_of(data().live(node.children.front()).widget.get());
  }
  std::vector<std::string> built;  // "row <n>" or "header <n>", in build order
  // Wraps the source's builders so that each build is logged before the label is made. Rebinding
  // an existing cell does not go through a builder, so the log tells building and reuse apart. The
  // lambdas hold this, so the source must not outlive the fixture.
  ListSource logging_builders(ListSource s) {
    s.build_row = qor::share_fn<BuiltRow(std::size_t, NodeId)>([this](std::size_t row, NodeId c) {
      built.push_back("row " + std::to_string(row));
      return build_label(row, c);
    });
    // A plain source has no sections and therefore no header builder to replace.
    if (s.sections) {
      s.sections->build_header =
          qor::share_fn<BuiltRow(std::size_t, NodeId)>([this](std::size_t row, NodeId c) {
            built.push_back("header " + std::to_string(row));
            return build_label(row, c);
          });
    }
    return s;
  }
};

TEST_F(ListCallbacksTest, BindingHandsTheCallbacksToTheNativeView) {
  const NodeId list = list_node();
  // A list without a native widget: binding it must record no native call and add no entry to the
  // view table.
  const NodeId headless = list_node(false);
  const std::string name = qor_testing::RecordingBackend::name_of(data().live(list).widget.get());
  // Drops the calls made while the nodes were created, leaving just those made by binding.
  clear_calls();
  bind_list_rows(list, source(3));
  bind_list_rows(headless, source(3));
  EXPECT_EQ(calls(), (Lines{"bind_list " + name}));
  EXPECT_EQ(views().lists.size(), 1u);
  // Binding again replaces what the view calls.
  bind_list_rows(list, source(5));
  // The callbacks are fetched afresh, since the second bind replaced the entry that an earlier
  // reference would have pointed at.
  EXPECT_EQ((*callbacks_of(list).item_count)(), 5u);
  // The view's callbacks go with its widget.
  tree([&](Tree& t) {
    // The entry is checked after both the detach and the layout commit, not between them.
    qor_core::TreeStructure(t).detach(list);
    qor_core::TreeLayout(t).commit_layout();
  });
  EXPECT_TRUE(views().lists.empty());
}

TEST_F(ListCallbacksTest, BindingBuildsARowOnceAndRebindsItAfter) {
  const NodeId list = bound(logging_builders(source(5)));
  const ListCallbacks& view = callbacks_of(list);
  (*view.bind_row)(0, item(0));
  const ListCell* cell = cell_record(list, item(0));
  ASSERT_NE(cell, nullptr);
  // The node id is copied out because the record is erased further down, while the id is still
  // needed to ask whether the node is gone.
  const NodeId cell_node = cell->cell;
  EXPECT_EQ(data().live(cell_node).kind, "qor.list_cell");
  EXPECT_EQ(data().live(cell_node).frame, (Rect{0, 0, kWindowWidth, 44}));

  // Counted after the first build, so an equal count after the next bind means that the cell's
  // nodes were reused.
  const std::uint32_t nodes = data().nodes.live_count();
  (*view.bind_row)(3, item(0));
  EXPECT_EQ(built, (Lines{"row 0"}));
  EXPECT_EQ(data().nodes.live_count(), nodes);
  // The row handle saw just the 3: row 0 was given to the builder, and the change to row 3 went
  // through the handle without building again.
  EXPECT_EQ(dynamic_cast<CountingHandle&>(*cell->row_handle).rows, (std::vector<std::uint64_t>{3}));

  (*view.row_width)(item(0), 300);
  // A new width leaves the height of 44 as it was.
  EXPECT_EQ(data().live(cell_node).frame, (Rect{0, 0, 300, 44}));
  EXPECT_EQ((*view.row_height)(item(0)), 44.0);
  (*view.release_row)(item(0));
  // A released cell answers height 0 and is marked unused, but its record stays, so the item can
  // be bound again. Only remove_row below erases the record and takes the node out of the tree.
  EXPECT_EQ((*view.row_height)(item(0)), 0.0);
  EXPECT_FALSE(cell_record(list, item(0))->used);
  (*view.remove_row)(item(0));
  EXPECT_EQ(cell_record(list, item(0)), nullptr);
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(cell_node); }));

  // A display copy is bound like a row and keeps its ids parked.
  (*view.bind_row_copy)(1, item(1));
  EXPECT_TRUE(cell_record(list, item(1))->display_copy);
  EXPECT_EQ(built, (Lines{"row 0", "row 1"}));
}

TEST_F(ListCallbacksTest, SectionedPositionsBuildHeadersAndRows) {
  // Sections A A B A: header, row 0, row 1, header, row 2, header, row 3.
  const NodeId list = bound(logging_builders(sectioned({0xA, 0xA, 0xB, 0xA})));
  const ListCallbacks& view = callbacks_of(list);
  // The list has seven entries, at positions 0 to 6, so position 9 lies past the end. Each case
  // uses its own item, so no bind replaces the cell of another.
  const struct {
    std::uint64_t position;
    std::size_t item;
    bool header;
  } cases[] = {{0, 0, true}, {1, 1, false}, {3, 2, true}, {4, 3, false}, {9, 4, false}};
  for (const auto& c : cases) (*view.bind_row)(c.position, item(c.item));
  // Headers are built from their section's first row; past the end the position is the row.
  EXPECT_EQ(built, (Lines{"header 0", "row 0", "header 2", "row 2", "row 9"}));
  // Looked up after all the binds have run, which also shows that the five cells exist side by
  // side.
  for (const auto& c : cases) EXPECT_EQ(cell_record(list, item(c.item))->header, c.header);

  // The header's item now shows a row: its cell is replaced by a row cell.
  const NodeId header_cell = cell_record(list, item(0))->cell;
  (*view.bind_row)(2, item(0));
  // Position 2 is row 1, since one header comes before it. A header cell cannot be rebound as a
  // row, so the old node leaves the tree and the row builder runs.
  EXPECT_FALSE(cell_record(list, item(0))->header);
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(header_cell); }));
  EXPECT_EQ(built.back(), "row 1");
}

TEST_F(ListCallbacksTest, CallbacksWaitWhileTheTreeIsInUse) {
  const NodeId list = bound(source(3));
  const ListCallbacks& view = callbacks_of(list);
  (*view.bind_row)(0, item(0));
  const NodeId cell = cell_record(list, item(0))->cell;
  // The block holds the tree while the callbacks ask for it. They must return at once instead of
  // waiting: the bind builds nothing, the height answers 0, and the width and release are dropped.
  tree([&](Tree&) {
    (*view.bind_row)(1, item(1));
    EXPECT_EQ((*view.row_height)(item(0)), 0.0);
    (*view.row_width)(item(0), 100);
    (*view.release_row)(item(0));
    (*view.remove_row)(item(0));
  });
  // The bind was dropped, not postponed: item 1 has no record even after the tree is free again.
  EXPECT_EQ(cell_record(list, item(1)), nullptr);
  // The removal waited for the tree and then ran; nothing else did.
  EXPECT_EQ(cell_record(list, item(0)), nullptr);
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(cell); }));
}

TEST_F(ListCallbacksTest, PositionsAreTranslatedThroughSectionHeaders) {
  ListSource s = editable(4, 0, true);
  // Takes over just the sections; the rows and the editing callbacks remain those of the editable
  // source. Both describe four rows.
  s.sections = sectioned({0xA, 0xA, 0xB, 0xA}).sections;
  // Every row offers one action and each question is logged, so an empty answer with no log entry
  // means the source was never asked.
  s.swipe->offer = qor::share_fn<std::vector<SwipeAction>(std::size_t, bool)>(
      [this](std::size_t row, bool trailing) {
        actions->push_back(fmt::format("offer {} {}", row, trailing));
        return std::vector<SwipeAction>{{"Archive"}};
      });
  const NodeId sectioned_list = bound(std::move(s));
  const ListCallbacks& view = callbacks_of(sectioned_list);
  // Four rows and three headers, as A opens a second section after B.
  EXPECT_EQ((*view.item_count)(), 7u);

  // The row keys of this source equal the row indices, so position 6, with three headers before
  // it, answers key 3. Position 5 carries occurrence 1, being the second header for 0xA.
  const struct {
    std::uint64_t position;
    bool header;
    std::optional<std::uint64_t> key;
    std::size_t offers;
  } cases[] = {
      {0, true, header_key(0xA, 0), 0},
      {1, false, 0, 1},
      {2, false, 1, 1},
      {3, true, header_key(0xB, 0), 0},
      {5, true, header_key(0xA, 1), 0},
      {6, false, 3, 1},
      {9, false, std::nullopt, 0},  // past the end: the source's key of 9, which has none
  };
  for (const auto& c : cases) {
    // The position is printed on failure, since all cases share these lines.
    EXPECT_EQ((*view.is_header)(c.position), c.header) << c.position;
    EXPECT_EQ((*view.key_at)(c.position), c.key) << c.position;
    EXPECT_EQ((*view.swipe_offers)(c.position, true).size(), c.offers) << c.position;
    (*view.swipe_perform)(c.position, 0, false);
  }
  // Deleting takes row indices as they are.
  EXPECT_EQ((*view.delete_guard)(6), (DeleteVerdict{true, 106}));
  (*view.deleter)(6, 106);
  // Positions 0, 3, 5 and 9 left no entry at all: for headers and past the end, neither the offer
  // nor the action reaches the source.
  EXPECT_EQ(*actions, (Lines{"offer 0 true", "swipe 0 0 false", "offer 1 true", "swipe 1 0 false",
                             "offer 3 true", "swipe 3 0 false", "delete 6 106"}));
}

TEST_F(ListCallbacksTest, PlainListsPassPositionsThrough) {
  const NodeId list = bound(editable(4, 2, true));
  const ListCallbacks& view = callbacks_of(list);
  EXPECT_EQ((*view.item_count)(), 4u);
  EXPECT_EQ((*view.key_at)(2), 2u);
  EXPECT_EQ((*view.key_at)(4), std::nullopt);
  // Without sections there is no header question to ask, and the first visible row is not reported
  // because the source did not request it. Both callbacks are left empty, so test them before
  // calling.
  EXPECT_FALSE(view.is_header);
  EXPECT_FALSE(view.first_visible);
  EXPECT_EQ((*view.swipe_offers)(3, false).size(), 2u);
  // The guard's answer of 2 comes back as it is, and the log shows that it was asked about the
  // same 0 and 3 that the view passed in.
  EXPECT_EQ((*view.reorder_guard)(0, 3), 2u);
  (*view.move)(0, 3);
  EXPECT_EQ(*actions, (Lines{"guard 0 3", "move 0 3"}));
  // Without the source's optional callbacks the view gets none.
  const ListCallbacks& bare = callbacks_of(bound(source(2)));
  EXPECT_FALSE(bare.reorder_guard || bare.move || bare.delete_guard || bare.deleter ||
               bare.swipe_offers || bare.swipe_perform);
}

TEST_F(ListCallbacksTest, ReorderingStaysInsideTheDraggedRowsSection) {
  // Sections: header 0, rows 0-2 at 1-3; header 4, rows 3-4 at 5-6.
  auto keys =
      std::make_shared<std::vector<std::uint64_t>>(std::vector<std::uint64_t>{1, 1, 1, 2, 2});
  ListSource s = editable(5, 1, true);
  s.sections = sectioned(*keys).sections;
  // Reads the shared vector on every call, so the test can change the sections after binding
  // without binding again.
  s.sections->key = qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
      [keys](std::size_t row) -> std::optional<std::uint64_t> { return keys->at(row); });
  const NodeId list = bound(std::move(s));
  const ListCallbacks& view = callbacks_of(list);
  const struct {
    std::uint64_t position, target;
    std::optional<std::uint64_t> answer;
    Lines asked;
  } cases[] = {
      // Row 0 dragged onto row 4 (other section): clamped to row 2, the guard's row 1 is at 2.
      {1, 6, 2, {"guard 0 2"}},
      // Dragged onto its own header: clamped to the section's first row.
      {2, 0, 2, {"guard 1 0"}},
      // A header is not dragged; the guard is not asked.
      {4, 5, std::nullopt, {}},
      // Row 3 in the second section: the guard's row 1 lies outside it.
      {5, 6, std::nullopt, {"guard 3 4"}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a guard which was not asked shows up as an empty log.
    actions->clear();
    EXPECT_EQ((*view.reorder_guard)(c.position, c.target), c.answer) << c.position;
    EXPECT_EQ(*actions, c.asked) << c.position;
  }
  actions->clear();
  (*view.move)(0, 2);
  (*view.move)(1, 6);
  // The move from position 0 is ignored because a header sits there. Position 1 is row 0, and
  // target 6 is clamped to the last row of its section, row 2.
  EXPECT_EQ(*actions, (Lines{"move 0 2"}));
  // A move marks the sections stale even though the row count stayed.
  *keys = {1, 2, 2, 2, 2};
  // Both layouts have five rows and two headers, so the count of 7 alone cannot show a fresh read.
  // The header at position 2 does: under the old keys that position was row 1.
  EXPECT_EQ((*view.item_count)(), 7u);
  EXPECT_TRUE((*view.is_header)(2));
}

TEST_F(ListCallbacksTest, FirstVisibleRowIsReportedOncePerChange) {
  ListSource s = sectioned({1, 1, 2});
  s.report_first_visible = true;
  const NodeId list = bound(std::move(s));
  // The recorder must be in place before the first report, or the opening 0 would be missed.
  const auto reported = record_first_visible(list);
  const ListCallbacks& view = callbacks_of(list);
  // Positions: header (row 0), row 0, row 1, header (row 2), row 2.
  for (std::uint64_t position : {0, 1, 2, 9, 2}) (*view.first_visible)(position);
  // A native view reports its top row while the tree binds it.
  tree([&](Tree&) { (*view.first_visible)(3); });
  // Positions 0 and 1 both mean row 0 and report once, 2 reports row 1, 9 is past the end and
  // reports nothing, and the second 2 brings no change. Position 3 is the header of row 2,
  // reported although the tree was in use.
  EXPECT_EQ(*reported, (std::vector<double>{0, 1, 2}));
  // The observer is global, so it is removed to keep later tests from reporting into this one's
  // recorder.
  set_event_observer(nullptr);
}

// Provides a small endless tree and a lookup of the callbacks bound to a tree view.
class TreeViewCallbacksTest : public qor_core_test::ListFixture {
 protected:
  // Builds a source in which the ids tell the path: three roots 1, 2 and 3, and two children under
  // every other row, with id parent * 10 + index + 1. Child 1 of row 4 is therefore 42. The
  // optional callbacks are left unset for each test to add what it needs.
  TreeSource tree_source() {
    TreeSource s;
    s.measure_rows = 1;
    s.row_height = 30;
    s.child_count = qor::share_fn<std::size_t(std::optional<std::uint64_t>)>(
        [](std::optional<std::uint64_t> parent) -> std::size_t { return parent ? 2 : 3; });
    s.child_at = qor::share_fn<std::uint64_t(std::optional<std::uint64_t>, std::size_t)>(
        [](std::optional<std::uint64_t> parent, std::size_t index) {
          return parent.value_or(0) * 10 + index + 1;
        });
    s.build_row = qor::share_fn<BuiltRow(std::uint64_t, NodeId)>(
        [](std::uint64_t row, NodeId cell) { return build_label(row, cell); });
    return s;
  }
  const TreeViewCallbacks& callbacks_of(NodeId view) {
    // Throws when nothing is bound to this view, so a missing bind fails here rather than at the
    // first callback.
    return views().trees.at(qor_testing::RecordingBackend::name_of(data().live(view).widget.get()));
  }
};

TEST_F(TreeViewCallbacksTest, EntriesForwardToTheSourceAndTheCells) {
  const NodeId view = native("qor.tree");
  append(root(), view);
  TreeSource s = tree_source();
  // Roots are the ids below 10, so row 3 has children and row 42 has none.
  s.has_children = qor::share_fn<bool(std::uint64_t)>([](std::uint64_t row) { return row < 10; });
  bind_tree_source(view, std::move(s));
  const TreeViewCallbacks& native_view = callbacks_of(view);
  EXPECT_EQ((*native_view.child_count)(std::nullopt), 3u);
  EXPECT_EQ((*native_view.child_count)(4), 2u);
  EXPECT_EQ((*native_view.child_at)(4, 1), 42u);
  EXPECT_TRUE((*native_view.has_children)(3));
  EXPECT_FALSE((*native_view.has_children)(42));
  // The source has no moves, so the view gets neither the guard nor the mover.
  EXPECT_FALSE(native_view.move_guard || native_view.mover);

  (*native_view.realize_row)(7, item(0));
  // The reference stays valid through the next realize_row, because that reuses this record for
  // the same item.
  const TreeCell& cell = data().tree_view_nodes.at(view).cells.at(item_key(item(0)));
  // The answer is 20, not the 30 that the source sets as its row_height.
  EXPECT_EQ((*native_view.row_height)(item(0)), 20.0);
  (*native_view.realize_row)(9, item(0));
  // The handle saw the 9 alone: row 7 was built, and the change to row 9 rebinds the same cell.
  EXPECT_EQ(dynamic_cast<CountingHandle&>(*cell.row_handle).rows, (std::vector<std::uint64_t>{9}));
  (*native_view.row_size)(item(0), 300, 50);
  EXPECT_EQ(data().live(cell.cell).frame, (Rect{0, 0, 300, 50}));
  (*native_view.row_width)(item(0), 200);
  // row_size sets both sides, while row_width keeps the height of 50 from before.
  EXPECT_EQ(data().live(cell.cell).frame, (Rect{0, 0, 200, 50}));
  (*native_view.park_row)(item(0));

  // While the tree is in use nothing is realised and heights answer 0.
  tree([&](Tree&) {
    (*native_view.realize_row)(3, item(1));
    EXPECT_EQ((*native_view.row_height)(item(0)), 0.0);
  });
  // The single record is that of item 0: parking did not erase it, and item 1 never got one.
  EXPECT_EQ(data().tree_view_nodes.at(view).cells.size(), 1u);
}

TEST_F(TreeViewCallbacksTest, RowQuestionsPassThroughOnlyWhenTheSourceAnswersThem) {
  const NodeId bare = native("qor.tree");
  // This view is never added to the root, as its callbacks are found by widget name and do not
  // depend on its place in the tree.
  bind_tree_source(bare, tree_source());
  const TreeViewCallbacks& none = callbacks_of(bare);
  EXPECT_FALSE(none.is_header || none.is_expanded || none.label_text || none.accessory);

  const NodeId view = native("qor.tree");
  auto asked = std::make_shared<Lines>();
  TreeSource s = tree_source();
  s.is_header = qor::share_fn<bool(std::uint64_t)>([asked](std::uint64_t row) {
    asked->push_back(fmt::format("header {}", row));
    return row == 1;
  });
  s.is_expanded = qor::share_fn<bool(std::uint64_t)>([](std::uint64_t row) { return row == 2; });
  s.label_text = qor::share_fn<std::string(std::uint64_t)>(
      [](std::uint64_t row) { return fmt::format("row {}", row); });
  s.accessory = qor::share_fn<std::vector<MenuItem>(std::uint64_t)>([asked](std::uint64_t row) {
    asked->push_back(fmt::format("accessory {}", row));
    // As many items as the row's id, so the size of 3 proves that the row number arrived.
    return std::vector<MenuItem>(row, MenuItem{});
  });
  bind_tree_source(view, std::move(s));
  const TreeViewCallbacks& native_view = callbacks_of(view);
  EXPECT_TRUE((*native_view.is_header)(1));
  EXPECT_FALSE((*native_view.is_header)(2));
  EXPECT_TRUE((*native_view.is_expanded)(2));
  EXPECT_EQ((*native_view.label_text)(7), "row 7");
  EXPECT_EQ((*native_view.accessory)(3).size(), 3u);
  // One entry for each logged question, in the order asked, so no answer was taken from an earlier
  // one.
  EXPECT_EQ(*asked, (Lines{"header 1", "header 2", "accessory 3"}));
}

TEST_F(TreeViewCallbacksTest, MovesGoThroughTheGuard) {
  const NodeId view = native("qor.tree");
  auto moves = std::make_shared<Lines>();
  TreeSource s = tree_source();
  s.moves = TreeSource::Moves{
      qor::share_fn<bool(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>)>(
          [](std::uint64_t row, std::optional<std::uint64_t>, std::optional<std::size_t>) {
            // The guard admits row 1 alone, which tells its two answers below apart by row.
            return row == 1;
          }),
      qor::share_fn<void(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>)>(
          [moves](std::uint64_t row, std::optional<std::uint64_t> parent,
                  std::optional<std::size_t> at) {
            // A missing parent or index is written as 0.
            moves->push_back(fmt::format("{} {} {}", row, parent.value_or(0), at.value_or(0)));
          })};
  bind_tree_source(view, std::move(s));
  const TreeViewCallbacks& native_view = callbacks_of(view);
  EXPECT_TRUE((*native_view.move_guard)(1, std::nullopt, 0));
  EXPECT_FALSE((*native_view.move_guard)(2, 3, 0));
  (*native_view.mover)(2, 3, 1);
  // The mover passes row, parent and index on as they are and does not ask the guard itself: row
  // 2, refused above, still arrives.
  EXPECT_EQ(*moves, (Lines{"2 3 1"}));
  EXPECT_FALSE(native_view.has_children);
}

// A row built while its view went away used to leave its cell node and owner running.
TEST_F(ListCallbacksTest, ARowRegisteredAfterItsViewWentIsDropped) {
  const NodeId list = list_node();
  const NodeId view = native("qor.tree");
  append(root(), view);
  tree([&](Tree& t) {
    qor_core::TreeLists(t).bind_list(list, source(3));
    qor_core::TreeViews(t).bind_tree(view, TreeSource{});
  });
  // Both counts are taken after binding and before any cell exists, so they serve as the baseline
  // for what must be left at the end.
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  const std::uint32_t nodes = data().nodes.live_count();
  const auto key = item_key(item(0));
  for (const bool is_list : {true, false}) {
    const NodeId node = is_list ? list : view;
    const NodeId cell = tree([&](Tree& t) {
      // The answer must hold a fresh cell node to build into; std::get throws if it holds anything
      // else.
      return std::get<NodeId>(
          *(is_list ? qor_core::TreeLists(t).acquire_list_cell(node, key, item(0), false)
                    : qor_core::TreeViews(t).acquire_tree_cell(node, key, item(0))));
    });
    BuiltRow built = build_label(0, cell);
    // A weak pointer watches the handle without keeping it alive. Once the strong one is moved
    // into the register call, the handle can expire only if nothing stored it.
    const std::weak_ptr<RowHandle> handle = built.handle;
    tree([&](Tree& t) {
      // Detaching before registering recreates the order in question: the row is finished, but its
      // list or tree has gone meanwhile.
      qor_core::TreeStructure(t).detach(node);
      if (is_list) {
        qor_core::TreeLists(t).register_list_cell(node, key, cell, built.owner,
                                                  std::move(built.handle), false);
      } else {
        qor_core::TreeViews(t).register_tree_cell(node, key, cell, built.owner,
                                                  std::move(built.handle));
      }
    });
    EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(cell); }));
    EXPECT_TRUE(handle.expired());
  }
  // The two nodes missing are the list and the tree view themselves. A cell left behind would make
  // the count higher.
  EXPECT_EQ(data().nodes.live_count(), nodes - 2);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
}

}  // namespace
}  // namespace qor_core::list_callbacks_test
