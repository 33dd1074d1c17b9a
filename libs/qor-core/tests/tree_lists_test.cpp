/*
 * Tests how native list and tree views get their rows from the node tree. Binding a source comes
 * first; showing a row then builds a cell node around the item widget, and the cell is kept in a
 * record under that widget's key for reuse, measuring, release or removal. The cases follow a cell
 * through those stages and compare its frame, the update lines sent to the backend, and the counts
 * of live nodes and owners, which reveal anything left behind. TreeLists covers flat and sectioned
 * lists, and TreeViews covers the tree view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/cell_layouts.hpp"
#include "list_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "tree/tree_driver.hpp"

namespace qor_core::tree_lists_test {
namespace {

using qor_core_test::CountingHandle;
using Lines = std::vector<std::string>;

class TreeLists : public qor_core_test::ListFixture {
 protected:
  // Answers all -1 when the cell has some other layout, a value that matches none of the insets
  // expected here.
  ListCellInsets insets_of(NodeId cell) {
    const auto* layout = dynamic_cast<const ListCellLayout*>(data().live(cell).layout.get());
    return layout != nullptr ? layout->insets : ListCellInsets{-1, -1, -1, -1, -1};
  }
  ListCell& cell_record(NodeId list, GObject* widget) {
    return data().list_nodes.at(list).cells.at(item_key(widget));
  }
};

TEST_F(TreeLists, CellInsetsFollowRowKindAndWidget) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
  // A normal row has 8 above and below, 12 at the sides and a minimum height of 44. The header on
  // the next line keeps just the side insets.
  EXPECT_EQ(insets_of(show_row(list, item(0), 0)), (ListCellInsets{8, 12, 8, 12, 44}));
  EXPECT_EQ(insets_of(show_row(list, item(1), 0, true)), (ListCellInsets{0, 12, 0, 12, 0}));

  const NodeId bare = list_node(false);
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(bare, source(3)); });
  EXPECT_EQ(insets_of(show_row(bare, item(2), 0)), (ListCellInsets{}));
}

TEST_F(TreeLists, CellNodeIsAnUnparentedBoundaryHoldingTheItemWidget) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(1)); });
  const NodeId cell = show_row(list, item(0), 0);
  const Node& n = data().live(cell);
  EXPECT_EQ(n.kind, "qor.list_cell");
  EXPECT_EQ(n.parent, kNoParent);
  // As a relayout boundary without a parent, the cell absorbs layout marks from inside, so a
  // changed row does not disturb the window's tree.
  EXPECT_TRUE(n.relayout_boundary);
  EXPECT_EQ(n.widget.get(), item(0));
  EXPECT_EQ(n.children.size(), 1u);
  // Label 100x20 inside 8 + 8, below the 44 minimum.
  EXPECT_EQ(n.frame, (Rect{0, 0, 800, 44}));
  EXPECT_EQ(tree([&](Tree& t) {
              return qor_core::TreeLists(t).list_row_height(list, item_key(item(0)));
            }),
            44.0);
}

TEST_F(TreeLists, FixedHeightRowsAreNotMeasured) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(1, false)); });
  show_row(list, item(0), 0);
  EXPECT_EQ(tree([&](Tree& t) {
              // The source's fixed 30 is answered as it stands; measuring would have given 44, the
              // minimum for a normal row.
              return qor_core::TreeLists(t).list_row_height(list, item_key(item(0)));
            }),
            30.0);
}

TEST_F(TreeLists, HeightChangesAboveAQuarterAreReported) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(1)); });
  // A header: measured, with no vertical insets and no minimum.
  script().text_sizes["row 0"] = {100, 40.0};
  show_row(list, item(0), 0, true);
  const auto key = item_key(item(0));
  ASSERT_EQ(cell_record(list, item(0)).measured_height, 40.0);

  const struct {
    double label;
    double stored;
    bool reported;
  } steps[] = {{40.2, 40.2, false}, {40.0, 40.0, false}, {40.3, 40.3, true}};
  // The steps differ by 0.2, 0.2 and 0.3, so only the last passes the quarter. The stored height
  // still follows every measurement, including those not reported.
  for (const auto& step : steps) {
    clear_calls();
    script().text_sizes["row 0"] = {100, step.label};
    tree([&](Tree& t) {
      // Drops the remembered row width first, so that the row is measured again although the
      // list's width has not changed.
      qor_core::TreeLayout(t).invalidate_layout();
      qor_core::TreeLists(t).layout_list_row(list, key);
    });
    EXPECT_DOUBLE_EQ(*cell_record(list, item(0)).measured_height, step.stored);
    const bool reported = !update_lines().empty();
    EXPECT_EQ(reported, step.reported) << step.stored;
    if (step.reported) {
      EXPECT_NE(update_lines().front().find("qor.list row_height " + std::to_string(key) + " 40.3"),
                std::string::npos)
          << update_lines().front();
    }
  }
}

TEST_F(TreeLists, ListWidthChangeOfMoreThanAQuarterRelaysRows) {
  const NodeId list = list_node();
  tree([&](Tree& t) {
    qor_core::TreeLists(t).bind_list(list, source(2));
    // Gives the list its 800 width before any row is shown, so the rows start out laid out at 800.
    qor_core::TreeLayout(t).commit_layout();
  });
  show_row(list, item(0), 0);
  show_row(list, item(1), 1);
  const struct {
    double width;
    double laid_out;
  } steps[] = {{800.25, 800.0}, {800.51, 800.51}};
  // 800.25 is exactly a quarter wider and leaves the rows at 800. 800.51 is more than a quarter
  // past both that step and the width the rows were laid out at, so they are laid out again.
  for (const auto& step : steps) {
    tree([&](Tree& t) {
      qor_core::TreeLayout(t).set_root_size(step.width, 600);
      qor_core::TreeLayout(t).commit_layout();
    });
    EXPECT_EQ(cell_record(list, item(0)).laid_out_width, step.laid_out) << step.width;
    EXPECT_EQ(cell_record(list, item(1)).laid_out_width, step.laid_out) << step.width;
  }
}

TEST_F(TreeLists, CommitLaysOutRowsMarkedFromInside) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(1)); });
  const NodeId cell = show_row(list, item(0), 0);
  script().text_sizes["row 0"] = {100, 60};
  tree([&](Tree& t) {
    qor_core::TreeLayout(t).invalidate_layout();
    qor_core::TreeLayout(t).commit_layout();
  });
  EXPECT_FALSE(data().live(cell).needs_place);
  // The label's 60 plus 8 above and 8 below gives 76, past the 44 minimum.
  EXPECT_EQ(data().live(cell).frame, (Rect{0, 0, 800, 76}));
  // A released row waits for the native list to show it again.
  tree([&](Tree& t) {
    qor_core::TreeLists(t).release_list_row(list, item_key(item(0)));
    qor_core::TreeLayout(t).invalidate_layout();
    qor_core::TreeLayout(t).commit_layout();
  });
  // The commit skipped the released row, so its mark has to survive until the row is shown again.
  EXPECT_TRUE(data().live(cell).needs_place);
}

// A row whose label changes (as a list binds its rows one by one) is laid out again alone: the
// window's tree is not placed again for it, unless the window changed too.
TEST_F(TreeLists, ARowMarkedFromInsideLeavesTheWindowTreePlaced) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(1)); });
  const NodeId cell = show_row(list, item(0), 0);
  tree([&](Tree& t) { qor_core::TreeLayout(t).commit_layout(); });
  const NodeId label = data().live(cell).children.front();
  // The serial changes when a node is placed, so an unchanged value later proves that the root was
  // left alone.
  const std::uint64_t placed = data().live(root()).place_serial;
  script().text_sizes["row 0"] = {100, 60};
  tree([&](Tree& t) {
    qor_core::TreeLayout(t).mark_needs_layout(label);
    qor_core::TreeLayout(t).commit_layout();
  });
  EXPECT_FALSE(data().live(cell).needs_place);
  // The row did get its new height, 60 + 16 = 76, even though the root was not placed.
  EXPECT_EQ(data().live(cell).frame, (Rect{0, 0, 800, 76}));
  EXPECT_EQ(data().live(root()).place_serial, placed);

  script().text_sizes["row 0"] = {100, 20};
  tree([&](Tree& t) {
    qor_core::TreeLayout(t).mark_needs_layout(label);
    // Now the window changes in the same commit as the label, so both the row and the root have to
    // be placed.
    qor_core::TreeLayout(t).set_root_size(900, 600);
    qor_core::TreeLayout(t).commit_layout();
  });
  // The label is back to 20, and 20 + 16 = 36 is raised to the 44 minimum, at the new width of
  // 900.
  EXPECT_EQ(data().live(cell).frame, (Rect{0, 0, 900, 44}));
  EXPECT_NE(data().live(root()).place_serial, placed);
}

TEST_F(TreeLists, InvalidateLayoutForgetsRowWidths) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(1)); });
  show_row(list, item(0), 0);
  ASSERT_TRUE(cell_record(list, item(0)).laid_out_width);
  // The width is an optional that must be emptied here; a remembered width equal to the list's
  // would let the next commit pass the row by.
  tree([](Tree& t) { qor_core::TreeLayout(t).invalidate_layout(); });
  EXPECT_FALSE(cell_record(list, item(0)).laid_out_width);
}

TEST_F(TreeLists, ReleasedRowsParkIdsAndComeBackOnReuse) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
  const NodeId cell = show_row(list, item(0), 0);
  const NodeId label = data().live(cell).children.front();
  // Written straight to the node, so the test can watch the id disappear on release and return on
  // reuse.
  data().live(label).element_id = "row-0";
  const auto key = item_key(item(0));

  // A released row is no longer on show, so its id is parked and stops being found, and its height
  // is answered as 0.
  tree([&](Tree& t) { qor_core::TreeLists(t).release_list_row(list, key); });
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeElementIds(t).element_id(label); }),
            std::nullopt);
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeLists(t).list_row_height(list, key); }), 0.0);

  // The same item widget comes back for row 2 and gets its old cell, not a new one.
  EXPECT_EQ(show_row(list, item(0), 2), cell);
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeElementIds(t).element_id(label); }), "row-0");
  auto* handle = dynamic_cast<CountingHandle*>(cell_record(list, item(0)).row_handle.get());
  ASSERT_NE(handle, nullptr);
  // The handle saw just the move to row 2: the first showing built the row and did not go through
  // the handle.
  EXPECT_EQ(handle->rows, (std::vector<std::uint64_t>{2}));

  // A display copy keeps its ids parked through reuse.
  tree([&](Tree& t) { qor_core::TreeLists(t).park_list_row_copy(list, key); });
  show_row(list, item(0), 1);
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeElementIds(t).element_id(label); }),
            std::nullopt);
}

TEST_F(TreeLists, HeaderFlagMismatchReplacesTheCell) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
  const NodeId row_cell = show_row(list, item(0), 0);
  // Counted while the normal row exists. The header that replaces it brings an owner of its own,
  // so an equal count means the old row's was disposed.
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  const NodeId header_cell = show_row(list, item(0), 0, true);
  EXPECT_NE(header_cell, row_cell);
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(row_cell); }));
  EXPECT_TRUE(cell_record(list, item(0)).header);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
}

TEST_F(TreeLists, RemovingARowDropsItsNodeAndOwner) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
  // Counted after binding and before the row is shown, so the removal must take away exactly what
  // showing it added.
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  const std::uint32_t nodes = data().nodes.live_count();
  const NodeId cell = show_row(list, item(0), 0);
  tree([&](Tree& t) { qor_core::TreeLists(t).remove_list_row(list, item_key(item(0))); });
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(cell); }));
  EXPECT_EQ(data().nodes.live_count(), nodes);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
  EXPECT_TRUE(tree([&](Tree& t) { return qor_core::TreeLists(t).list_cell_keys(list); }).empty());
}

TEST_F(TreeLists, DetachingAListDisposesCellsWithoutUnmountingTheirWidgets) {
  const NodeId list = list_node();
  // Counted before binding, since detaching the list has to drop the binding's owners as well as
  // the cells'.
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
  std::vector<NodeId> cells;
  for (std::size_t i = 0; i < 3; ++i) cells.push_back(show_row(list, item(i), i));
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(list); });
  // Cell widgets are the item widgets the native list handed in, so they must not be queued for
  // unmounting along with the list.
  for (const PendingUnmount& pending : data().pending_unmounts) {
    EXPECT_NE(pending.kind, "qor.list_cell");
  }
  for (NodeId cell : cells)
    EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeStructure(t).contains(cell); }));
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeLists(t).list_source(list); }));
}

// Replaced cell records and bindings used to leave their nodes and owners running.
TEST_F(TreeLists, RebindingKeepsNodesAndOwnersFlat) {
  const NodeId list = list_node();
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
  show_row(list, item(0), 0);
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  const std::uint32_t nodes = data().nodes.live_count();
  const auto key = item_key(item(0));
  // Even passes rebind the source and show the row again; odd passes replace the cell record
  // directly. A single node or owner left behind per pass would push the counts far from their
  // starting values.
  for (int i = 0; i < 1000; ++i) {
    if (i % 2 == 0) {
      tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(3)); });
      show_row(list, item(0), 0);
    } else {
      // A fresh record for the same item replaces the one in place.
      const NodeId cell = tree([&](Tree& t) {
        // Acquired under an unused key so that a new cell is made. Registering it under the real
        // key below then pushes out the cell already recorded there.
        return std::get<NodeId>(
            *qor_core::TreeLists(t).acquire_list_cell(list, key + 1, item(0), false));
      });
      BuiltRow built = build_label(0, cell);
      tree([&](Tree& t) {
        qor_core::TreeLists(t).register_list_cell(list, key, cell, built.owner, built.handle,
                                                  false);
      });
    }
  }
  EXPECT_EQ(data().nodes.live_count(), nodes);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
}

TEST_F(TreeLists, ScrollAndSelectRecords) {
  const NodeId list = list_node();
  const std::string w = "update " +
                        qor_testing::RecordingBackend::name_of(data().live(list).widget.get()) +
                        " qor.list ";
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, source(5)); });
  clear_calls();
  tree([&](Tree& t) {
    qor_core::TreeLists lists(t);
    lists.list_scroll_to_row(list, 2);
    // Past the end of five rows, so the request is held to the last one, row 4.
    lists.list_scroll_to_row(list, 99);
    lists.list_scroll_to_end(list);
    // Selection is passed through as given: 7 is sent although the list has five rows.
    lists.select_list_rows(list, {0, 7});
    lists.set_list_mode(list, 3);
    lists.refresh_list(list);
  });
  EXPECT_EQ(update_lines(),
            (Lines{w + "scroll_to_row 2", w + "scroll_to_row 4", w + "scroll_to_end",
                   w + "select [0, 7]", w + "mode 3", w + "reload"}));
  *rows = 0;
  // The row count is now 0, so there is no row to scroll to and neither call may send an update.
  clear_calls();
  tree([&](Tree& t) {
    qor_core::TreeLists lists(t);
    lists.list_scroll_to_row(list, 3);
    lists.list_scroll_to_end(list);
  });
  EXPECT_TRUE(update_lines().empty());
}

TEST_F(TreeLists, SectionedListsScrollAndSelectByVisiblePosition) {
  const NodeId list = list_node();
  ListSource s = source(4);
  // Sections A A B B: headers at 0 and 3.
  s.sections = ListSource::Sections{
      qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
          [](std::size_t row) -> std::optional<std::uint64_t> { return row < 2 ? 1 : 2; }),
      qor::share_fn<BuiltRow(std::size_t, NodeId)>(build_label)};
  tree([&](Tree& t) { qor_core::TreeLists(t).bind_list(list, std::move(s)); });
  clear_calls();
  tree([&](Tree& t) {
    qor_core::TreeLists lists(t);
    // Row 2 is the first row after the second header, hence visible position 4.
    lists.list_scroll_to_row(list, 2);
    // Rows 0 and 3 become 1 and 5. There is no row 4 in a source of four, so it has no visible
    // position and is left out.
    lists.select_list_rows(list, {0, 3, 4});
    // In a sectioned list, replacing the rows comes out as a full reload.
    lists.set_list_rows(list, {{1, 2, 3}});
  });
  const Lines lines = update_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("scroll_to_row 4"), std::string::npos);
  EXPECT_NE(lines[1].find("select [1, 5]"), std::string::npos);
  EXPECT_NE(lines[2].find("reload"), std::string::npos);
}

TEST_F(TreeLists, StaleOrUnboundNodesDoNothing) {
  const NodeId list = list_node();
  // Alive but never given a source, in contrast to the other list, which had one and was then
  // detached. Both must be turned down without a panic.
  const NodeId unbound = list_node();
  tree([&](Tree& t) {
    qor_core::TreeLists(t).bind_list(list, source(2));
    qor_core::TreeStructure(t).detach(list);
  });
  clear_calls();
  tree([&](Tree& t) {
    EXPECT_FALSE(qor_core::TreeLists(t).acquire_list_cell(list, 1, item(0), false));
    EXPECT_FALSE(qor_core::TreeLists(t).acquire_list_cell(unbound, 1, item(0), false));
    qor_core::TreeLists lists(t);
    lists.list_scroll_to_row(list, 0);
    lists.refresh_list(list);
    EXPECT_TRUE(qor_core::TreeLists(t).list_cell_keys(unbound).empty());
    EXPECT_EQ(qor_core::TreeLists(t).list_row_height(unbound, 1), 0.0);
    EXPECT_FALSE(qor_core::TreeLists(t).list_source(unbound));
  });
  EXPECT_TRUE(update_lines().empty());
}

class TreeViews : public qor_core_test::ListFixture {
 protected:
  // Without a moves list the source has no move callbacks and its tree counts as not movable. With
  // one, each accepted move is written to it as row, parent and position.
  TreeSource tree_source(std::shared_ptr<std::vector<std::string>> moves = nullptr,
                         bool deny = false) {
    TreeSource s;
    s.measure_rows = 1;
    s.row_height = 30;
    s.build_row = qor::share_fn<BuiltRow(std::uint64_t, NodeId)>(
        [](std::uint64_t row, NodeId cell) { return build_label(row, cell); });
    if (moves) {
      s.moves = TreeSource::Moves{
          qor::share_fn<bool(std::uint64_t, std::optional<std::uint64_t>,
                             std::optional<std::size_t>)>(
              [deny](std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>) {
                // The guard answers true to refuse a move, so deny is returned unchanged.
                return deny;
              }),
          qor::share_fn<void(std::uint64_t, std::optional<std::uint64_t>,
                             std::optional<std::size_t>)>(
              [moves](std::uint64_t row, std::optional<std::uint64_t> parent,
                      std::optional<std::size_t> at) {
                // A missing parent or position is written as 0.
                moves->push_back(fmt::format("{} {} {}", row, parent.value_or(0), at.value_or(0)));
              })};
    }
    return s;
  }
};

TEST_F(TreeViews, RealizedRowsAreReusedAndSized) {
  const NodeId view = native("qor.tree");
  append(root(), view);
  bind_tree_source(view, tree_source());
  realize_tree_row(view, 7, item(0));
  const auto key = item_key(item(0));
  // This reference is used again after the second realize, which has to reuse the record in place.
  TreeCell& cell = data().tree_view_nodes.at(view).cells.at(key);
  EXPECT_EQ(data().live(cell.cell).kind, "qor.list_cell");
  // The label's own 20: tree rows get neither the vertical insets nor the 44 minimum of list rows.
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeViews(t).tree_row_height(view, key); }), 20.0);

  realize_tree_row(view, 9, item(0));
  auto* handle = dynamic_cast<CountingHandle*>(cell.row_handle.get());
  ASSERT_NE(handle, nullptr);
  // Reusing the widget for row 9 goes through the existing handle; the first build for row 7 is
  // not noted there.
  EXPECT_EQ(handle->rows, (std::vector<std::uint64_t>{9}));

  // A height the native view fixes wins over measuring.
  tree([&](Tree& t) { qor_core::TreeViews(t).set_tree_row_size(view, key, 300, 50); });
  // The 50 set by the view replaces the measured 20, and the cell's frame takes the given width
  // too.
  EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeViews(t).tree_row_height(view, key); }), 50.0);
  EXPECT_EQ(data().live(cell.cell).frame, (Rect{0, 0, 300, 50}));
}

// A row builder that panics half-way used to leave its cell node, and what it had built under
// it, in the tree with nothing to show or remove them.
TEST_F(TreeViews, APanickingRowBuilderLeavesNoCellBehind) {
  // Adds a label under the cell and panics once with_tree has returned, so cleanup has both a cell
  // and a child to remove and finds the tree free.
  auto half_built = [](std::uint64_t, NodeId cell) -> BuiltRow {
    with_tree([&](Tree& t) {
      const NodeId label = qor_core::TreeStructure(t).create_node(
          "qor.label", LabelProps{}, std::make_shared<const LeafLayout>(), {}, true, false,
          qor_reactive::current_owner());
      qor_core::TreeStructure(t).append_child(cell, label);
    });
    qor::panic("row builder failed");
  };
  ListSource rows = source(3);
  rows.build_row = qor::share_fn<BuiltRow(std::size_t, NodeId)>(half_built);
  const NodeId list = list_node();
  bind_list_rows(list, rows);
  TreeSource tree_rows = tree_source();
  tree_rows.build_row = qor::share_fn<BuiltRow(std::uint64_t, NodeId)>(half_built);
  const NodeId view = native("qor.tree");
  append(root(), view);
  bind_tree_source(view, tree_rows);

  // Counted after both sources are bound, so any difference can come only from the two failed
  // rows.
  const std::uint32_t nodes = data().nodes.live_count();
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  // Goes through the callback that the native list uses to bind a row, so the cleanup is checked
  // on that path, and the panic still has to reach the caller.
  EXPECT_THROW((*callbacks_of(list).bind_row)(0, item(0)), qor::Panic);
  EXPECT_THROW(realize_tree_row(view, 7, item(1)), qor::Panic);
  EXPECT_EQ(data().nodes.live_count(), nodes);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
  EXPECT_TRUE(data().list_nodes.at(list).cells.empty());
  EXPECT_TRUE(data().tree_view_nodes.at(view).cells.empty());

  // The rows build once the builder works again.
  bind_list_rows(list, source(3));
  (*callbacks_of(list).bind_row)(0, item(0));
  EXPECT_EQ(data().list_nodes.at(list).cells.size(), 1u);
}

TEST_F(TreeViews, RealizingWhileTheTreeIsInUseBuildsNothing) {
  const NodeId view = native("qor.tree");
  bind_tree_source(view, tree_source());
  // Building a row needs the tree, which is already borrowed here, so the call must return without
  // a record and without panicking.
  tree([&](Tree&) { realize_tree_row(view, 1, item(0)); });
  EXPECT_TRUE(data().tree_view_nodes.at(view).cells.empty());
}

TEST_F(TreeViews, UpdateRecords) {
  const NodeId view = native("qor.tree");
  bind_tree_source(view, tree_source());
  clear_calls();
  // The two calls by id borrow the tree themselves and so stay outside tree(...), while the other
  // two work on a tree that is already borrowed. All four send updates in call order.
  reload_tree_by_id(view);
  tree_scroll_to_row_by_id(view, 4);
  tree([&](Tree& t) {
    qor_core::TreeViews views(t);
    views.set_tree_row_expanded(view, 3, true);
    views.select_tree_rows(view, {1, 2});
  });
  const Lines lines = update_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("qor.tree reload"), std::string::npos);
  EXPECT_NE(lines[1].find("qor.tree scroll_to 4"), std::string::npos);
  EXPECT_NE(lines[2].find("qor.tree expand 3 true"), std::string::npos);
  EXPECT_NE(lines[3].find("qor.tree select [1, 2]"), std::string::npos);
}

TEST_F(TreeViews, MoveTreeRowAnswers) {
  auto moves = std::make_shared<std::vector<std::string>>();
  const NodeId movable = native("qor.tree");
  const NodeId fixed = native("qor.tree");
  const NodeId guarded = native("qor.tree");
  const NodeId list = list_node();
  const NodeId stale = native("qor.tree");
  bind_tree_source(movable, tree_source(moves));
  bind_tree_source(fixed, tree_source());
  bind_tree_source(guarded, tree_source(moves, true));
  bind_tree_source(stale, tree_source(moves));
  tree([&](Tree& t) {
    qor_core::TreeLists(t).bind_list(list, source(1));
    // Detached after its source was bound, so the error comes from the node being gone and not
    // from a missing source.
    qor_core::TreeStructure(t).detach(stale);
  });
  const struct {
    NodeId node;
    std::string error;
  } cases[] = {{stale, "no tree at this node"},
               {list, "no tree at this node"},
               {fixed, "tree is not movable"},
               {guarded, "move denied by the guard"},
               {movable, ""}};
  // Refusals come back as error values and not as panics. A node that is not a tree gets the same
  // answer as a stale one.
  for (const auto& c : cases) {
    const qor::Expected<qor::Unit> answer = move_tree_row(c.node, 5, 2, 1);
    EXPECT_EQ(answer.ok() ? "" : answer.error(), c.error);
  }
  // The stale and guarded trees write to this same list, so a single line shows that only the
  // movable tree's callback ran.
  EXPECT_EQ(*moves, (std::vector<std::string>{"5 2 1"}));
}

}  // namespace
}  // namespace qor_core::tree_lists_test
