/*
 * Checks a List over store-backed rows from both sides: what building it and changing its signals
 * sends to the native list, and what comes back through events and through the closures in its
 * shared source. Each test builds a list from the fixture, then sends tree events or calls the
 * source's closures directly, as the native list would. After a signal change, tests call settle()
 * before reading the recorded updates, and clear_calls() drops earlier updates so that an expected
 * list covers one step. Positions count from zero, while keys are record ids, so most tests use
 * ids that differ from their positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "list_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_pieces_test::list_piece_test {
namespace {

using qor_core::TreeEvent;
using qor_pieces::List;
using qor_pieces::StoreRows;
using Selection = qor_reactive::Binding<std::optional<std::uint64_t>>;

class ListPiece : public ListTest {
 protected:
  // Puts a store made from the ids into the fixture and returns a List over all its rows, not yet
  // built, so that a test can chain options before build().
  List<StoreRows> items_list(std::vector<std::uint64_t> ids) {
    store = store_of(std::move(ids));
    return List(StoreRows::all(store), store_row());
  }
  // Kept in the fixture because items_list() returns before the list is built and its rows are
  // read.
  ItemStore store;
};

TEST_F(ListPiece, ARowSourceAndABuilderAloneGiveOneEffectOneRefreshAndNoHandler) {
  auto [list, owner] = build_owned(items_list({1, 2, 3}));
  EXPECT_EQ(handler_count(list), 0U);
  EXPECT_EQ(effects_of(owner), 1U);
  EXPECT_EQ(list_updates(list), (Calls{"reload"}));
  // The native list must be bound before it is told to reload, so the order of the two calls
  // matters as well as their presence.
  EXPECT_LT(index_of("bind_list " + name(list)),
            index_of("update " + name(list) + " qor.list reload"));

  const qor_core::SharedListSource source = source_of(list);
  // Parts that were not configured must be absent from the source, not present with closures that
  // do nothing.
  EXPECT_FALSE(source->reorder || source->delete_rows || source->sections || source->swipe);
  EXPECT_FALSE(source->report_first_visible);
  EXPECT_EQ((*source->row_count)(), 3U);
  // Position 1 holds id 2, since row_key turns a position into a key. Position 3 is one past the
  // last row and gives no key.
  EXPECT_EQ((*source->row_key)(1), 2U);
  EXPECT_FALSE((*source->row_key)(3).has_value());
  EXPECT_EQ(*builds, 0);  // rows are realised by the native list only

  ASSERT_EQ(props_seen.size(), 1U);
  EXPECT_EQ(props_seen[0], qor_pieces::ListProps{});
}

TEST_F(ListPiece, PropsFollowTheOptions) {
  // An empty callback is enough here: the props depend on whether a handler is set, not on what it
  // does.
  auto key = [](const qor_pieces::RecordRef&) {};
  auto label = qor_reactive::Signal<std::string>::create("Delete");
  qor_pieces::DeleteConfig deletion{
      qor_pieces::Source<std::string>::reactive([label] { return label.get(); }),
      qor::share_fn<void(std::uint64_t)>([](std::uint64_t) {}), std::nullopt, true};

  // The four builds fill props_seen in order, so indexes 0 to 3 below refer to these statements
  // from top to bottom.
  items_list({1}).on_activate(key).build(root());
  items_list({1}).on_select(key).separators(true).build(root());
  items_list({1})
      .delete_rows(deletion)
      .sections(qor::share_fn<std::uint64_t(std::uint64_t)>([](std::uint64_t) { return 0; }),
                store_row())
      .build(root());
  const NodeId deletable = items_list({1}).delete_rows(deletion).separators(false).build(root());
  // Changing the label after the build must neither add a fifth entry to props_seen nor alter the
  // "Delete" already recorded in the last one.
  label.set("Remove");
  settle();

  ASSERT_EQ(props_seen.size(), 4U);
  // An activation handler alone makes rows selectable as well. The reverse does not hold: the
  // second list, with just a selection handler, is not activatable.
  EXPECT_TRUE(props_seen[0].selectable && props_seen[0].activatable);
  EXPECT_TRUE(props_seen[1].selectable);
  EXPECT_FALSE(props_seen[1].activatable);
  EXPECT_EQ(props_seen[1].separators, qor_core::ListSeparators::On);
  // A list that was never asked about separators reports Unset, which is distinct from the Off
  // that separators(false) gives.
  EXPECT_EQ(props_seen[0].separators, qor_core::ListSeparators::Unset);
  EXPECT_TRUE(props_seen[2].sectioned);
  // Sections switch the deletable prop off even though this list was given the same delete
  // configuration as the last one.
  EXPECT_FALSE(props_seen[2].deletable);
  EXPECT_EQ(props_seen[3].separators, qor_core::ListSeparators::Off);
  EXPECT_TRUE(props_seen[3].deletable);
  EXPECT_EQ(props_seen[3].delete_label, "Delete");
  // The sectioned list still offers the delete closures.
  EXPECT_TRUE(source_of(deletable)->delete_rows.has_value());
}

TEST_F(ListPiece, ASecondBuildPanics) {
  // Held in a variable so that build() can be called twice on the same object. std::move is just a
  // cast, so the second call still reaches it.
  List<StoreRows> list = items_list({1});
  std::move(list).build(root());
  try {
    std::move(list).build(root());
    FAIL() << "built twice";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "List built once");
  }
}

TEST_F(ListPiece, RealisingBuildsRowsInOwnersOfTheirOwnAndPastTheEndNothing) {
  const NodeId list = items_list({1, 2}).build(root());
  const qor_core::SharedListSource source = source_of(list);
  // A plain layout node plays the cell that the native list would supply as the parent of a row's
  // content.
  const NodeId cell = qor_core::add_layout_node(root(), nullptr, {}, 0);

  // With two rows, position 2 is past the end. The caller still gets a live owner and a handle it
  // can use, but the owner is empty and the row builder does not run.
  const qor_core::BuiltRow past = (*source->build_row)(2, cell);
  EXPECT_EQ(*builds, 0);
  EXPECT_TRUE(qor_reactive::owner_alive(past.owner));
  EXPECT_TRUE(qor_reactive::owner_info(past.owner)->nodes.empty());
  EXPECT_TRUE(qor_reactive::owner_info(past.owner)->children.empty());
  past.handle->rebind(0);  // does nothing

  const qor_core::BuiltRow row = (*source->build_row)(1, cell);
  EXPECT_EQ(*builds, 1);
  EXPECT_NE(row.owner, past.owner);
  EXPECT_EQ(child_count(cell), 1U);
  // The id signal lives in the cell's owner, the content in a nested one.
  EXPECT_EQ(qor_reactive::owner_info(row.owner)->nodes.size(), 1U);
  EXPECT_EQ(qor_reactive::owner_info(row.owner)->children.size(), 1U);
}

TEST_F(ListPiece, TheFirstRunsOfTheSmallEffectsCallNothing) {
  auto mode = qor_reactive::Signal<bool>::create(false);
  auto trigger = qor_reactive::Trigger::create();
  // Starts on a valid row, so the absence of a scroll after the first run cannot be put down to an
  // empty value.
  auto scroll = qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::uint64_t{1});
  const NodeId list = items_list({1, 2, 3})
                          .mode(qor_pieces::Source<bool>::reactive([mode] { return mode.get(); }))
                          .refresh_trigger(trigger)
                          .scroll_to(Selection::from_signal(scroll))
                          .build(root());
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"reload"}));

  clear_calls();
  mode.set(true);
  trigger.notify();
  scroll.set(std::nullopt);
  settle();
  // The mode was set first, yet the reload comes first: updates follow the order in which the
  // effects run, not the order of the changes. Clearing the scroll target sends nothing.
  EXPECT_EQ(list_updates(list), (Calls{"reload", "mode 1"}));

  clear_calls();
  scroll.set(std::uint64_t{9});  // past the last row: the tree clamps it
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"scroll_to_row 2"}));
}

TEST_F(ListPiece, SelectionEventsReachCallbacksAndTheBinding) {
  std::vector<std::string> seen;
  // The binding holds a record id, not a position: selecting position 0 below writes id 1.
  auto selected = qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::uint64_t{2});
  const NodeId list = items_list({1, 2, 3})
                          .on_select([&](const qor_pieces::RecordRef& r) {
                            seen.push_back(fmt::format("select {}", r.id));
                          })
                          .on_selection_change([&](const std::vector<qor_pieces::RecordRef>& refs) {
                            std::string line = "change";
                            for (const auto& r : refs) line += fmt::format(" {}", r.id);
                            seen.push_back(line);
                          })
                          .on_activate([&](const qor_pieces::RecordRef& r) {
                            seen.push_back(fmt::format("activate {}", r.id));
                          })
                          .selection(selected)
                          .build(root());
  EXPECT_EQ(handler_count(list), 3U);
  settle();

  send(list, TreeEvent(TreeEvent::Selected{0}));
  EXPECT_EQ(selected.get_untracked(), std::optional<std::uint64_t>(1));
  // The largest index stands for no row. It clears the binding and reports an empty change,
  // without a select call.
  send(list, TreeEvent(TreeEvent::Selected{~std::uint64_t{0}}));
  EXPECT_EQ(selected.get_untracked(), std::nullopt);
  // Position 2 is id 3, 7 is past the end and dropped, and 1 is id 2, so the change reads "3 2" in
  // the event's order. The binding holds one id and takes the first, 3.
  send(list, TreeEvent(TreeEvent::RowsSelected{{2, 7, 1}}));
  EXPECT_EQ(selected.get_untracked(), std::optional<std::uint64_t>(3));
  send(list, TreeEvent(TreeEvent::RowsSelected{}));
  EXPECT_EQ(selected.get_untracked(), std::nullopt);
  send(list, TreeEvent(TreeEvent::RowActivated{1}));
  // One past the last row, so no activation is reported; the expected list ends with the one for
  // position 1.
  send(list, TreeEvent(TreeEvent::RowActivated{3}));
  EXPECT_EQ(seen, (std::vector<std::string>{"select 1", "change 1", "change", "change 3 2",
                                            "change", "activate 2"}));
}

TEST_F(ListPiece, FirstVisibleWritesOnlyWholeNewPositions) {
  auto first = qor_reactive::Signal<std::uint64_t>::create(0);
  const NodeId list = items_list({1, 2, 3})
                          .first_visible(qor_reactive::Binding<std::uint64_t>::from_signal(first))
                          .build(root());
  EXPECT_TRUE(source_of(list)->report_first_visible);
  struct Case {
    double value;
    std::optional<std::uint64_t> written;
  };
  // A double has 53 significant bits, so this rounds up to 2^64, one more than the integer type
  // can hold. The value must be clamped, not simply cast.
  const double kMax = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  // The cases share one signal, so their order matters. 3.9 is cut to 3, negative zero writes 0,
  // the three rejected values leave that 0, and 1e30 is clamped to the maximum, which the last
  // case then repeats.
  const std::vector<Case> cases = {{3.9, 3},
                                   {-0.0, 0},
                                   {-1.0, std::nullopt},
                                   {std::nan(""), std::nullopt},
                                   {INFINITY, std::nullopt},
                                   {1e30, std::numeric_limits<std::uint64_t>::max()},
                                   {kMax, std::nullopt}};  // the value it holds already
  for (const Case& c : cases) {
    // Comparing values could not tell a rewrite of the held value from no write at all, so cases
    // without an expected write compare this change stamp.
    const auto before = qor_reactive::node_info(first.key)->changed_at;
    send(list, TreeEvent(TreeEvent::Named{"", "qor-list-first-visible", c.value}));
    if (c.written) {
      EXPECT_EQ(first.get_untracked(), *c.written) << c.value;
    } else {
      EXPECT_EQ(qor_reactive::node_info(first.key)->changed_at, before) << c.value;
    }
  }
  // A script names the event in its text.
  send(list, TreeEvent(TreeEvent::Named{"qor-list-first-visible", "", 2.0}));
  EXPECT_EQ(first.get_untracked(), 2U);
  const auto written = qor_reactive::node_info(first.key)->changed_at;
  send(list, TreeEvent(TreeEvent::Named{"qor-list-first-visible", "", 2.0}));
  EXPECT_EQ(qor_reactive::node_info(first.key)->changed_at, written);
  send(list, TreeEvent(TreeEvent::Named{"", "other", 1.0}));
  EXPECT_EQ(first.get_untracked(), 2U);
}

TEST_F(ListPiece, DeleteMoveAndRowActionsThroughTheDescription) {
  // The handlers below only record their arguments and leave the store alone, so the row counts
  // and keys checked later show the list's own rows changing.
  std::vector<std::string> handled;
  auto enabled = qor_reactive::Signal<bool>::create(true);
  const NodeId list =
      items_list({10, 20, 30})
          .delete_rows({std::nullopt, qor::share_fn<void(std::uint64_t)>([&](std::uint64_t p) {
                          handled.push_back(fmt::format("delete {}", p));
                        }),
                        qor::share_fn<bool(std::uint64_t)>([](std::uint64_t p) { return p != 1; }),
                        qor_pieces::Source<bool>::reactive([enabled] { return enabled.get(); })})
          .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                        [&](std::uint64_t f, std::uint64_t t) {
                          handled.push_back(fmt::format("move {} {}", f, t));
                        }),
                    qor::share_fn<qor_pieces::ReorderVerdict(std::uint64_t, std::uint64_t)>(
                        [](std::uint64_t, std::uint64_t) {
                          // Every proposed move is redirected to row 0, so the guard answers 0
                          // when asked about moving 2 to 1. The mover does not consult it: calling
                          // it with 0 and 2 really moves the row to 2.
                          return qor_pieces::ReorderVerdict::redirect(0);
                        }),
                    true})
          .row_actions([&](std::uint64_t p) {
            return std::vector<qor_pieces::RowAction>{
                {std::string("Done"),
                 qor::share_fn<void()>([&, p] { handled.push_back(fmt::format("done {}", p)); })}};
          })
          .build(root());
  const qor_core::SharedListSource source = source_of(list);
  EXPECT_EQ(handler_count(list), 3U);

  // Guards. An allowed delete carries the row's key.
  EXPECT_EQ((*source->delete_rows->guard)(0), (qor_core::DeleteVerdict{true, 10}));
  EXPECT_FALSE((*source->delete_rows->guard)(1).allowed);
  EXPECT_EQ((*source->reorder->guard)(2, 1), std::optional<std::size_t>(0));
  // The enabled source is read on each guard call, so row 0 is refused at once, without rebuilding
  // the list.
  enabled.set(false);
  EXPECT_FALSE((*source->delete_rows->guard)(0).allowed);
  enabled.set(true);

  // Row actions: edge 1 has none.
  EXPECT_EQ((*source->swipe->offer)(1, false).at(0).name, "Done");
  // Of the four perform calls that follow, the first names the edge without actions, the second an
  // action index past the single one, and the third a row past the end. Just the last adds an
  // entry, "done 2".
  EXPECT_TRUE((*source->swipe->offer)(1, true).empty());
  (*source->swipe->perform)(1, 0, true);
  (*source->swipe->perform)(1, 3, false);
  (*source->swipe->perform)(3, 0, false);
  (*source->swipe->perform)(2, 0, false);

  // Past the end nothing is sent; a move onto itself is still sent.
  (*source->delete_rows->deleter)(3, 0);
  (*source->reorder->mover)(1, 1);
  // Taken while key 10 is still at row 0. The move turns 10, 20, 30 into 20, 30, 10, so a delete
  // at row 0 with this key meets 20 and is dropped, while one at row 2 matches.
  const std::uint64_t first_key = (*source->delete_rows->guard)(0).value;
  (*source->reorder->mover)(0, 2);
  EXPECT_EQ((*source->row_key)(2), 10U);
  // The delete allowed for row 0 before the move finds another row there and deletes nothing.
  (*source->delete_rows->deleter)(0, first_key);
  EXPECT_EQ((*source->row_count)(), 3U);
  (*source->delete_rows->deleter)(2, first_key);
  EXPECT_EQ((*source->row_count)(), 2U);
  // Handlers receive positions, not keys: the final entry is "delete 2" for the record with key
  // 10. The dropped deletes left no entry.
  EXPECT_EQ(handled, (std::vector<std::string>{"done 2", "move 1 1", "move 0 2", "delete 2"}));
}

TEST_F(ListPiece, AScriptedDeleteHandsTheGuardsValueToTheDelete) {
  std::vector<std::uint64_t> deleted;
  const NodeId list =
      items_list({10, 20, 30})
          .delete_rows(
              {std::nullopt,
               qor::share_fn<void(std::uint64_t)>([&](std::uint64_t p) { deleted.push_back(p); }),
               qor::share_fn<bool(std::uint64_t)>([](std::uint64_t p) { return p != 0; }), true})
          .build(root());
  // The predicate refuses position 0, and the refusal comes back as text; an accepted delete
  // returns no value.
  EXPECT_EQ(qor_core::script_list_delete(list, 0), "delete denied by the guard");
  EXPECT_EQ(qor_core::script_list_delete(list, 1), std::nullopt);
  EXPECT_EQ((*source_of(list)->row_count)(), 2U);
  // The rows are already 10, 30 before settle(), so the list drops the deleted row at once.
  EXPECT_EQ((*source_of(list)->row_key)(1), 30U);
  settle();
  EXPECT_EQ(deleted, (std::vector<std::uint64_t>{1}));
}

// A row builder that panics used to leave the row's owners, and the cell the row was built into,
// behind.
TEST_F(ListPiece, APanickingRowBuilderLeavesNoOwnerOrCellBehind) {
  store = store_of({1, 2});
  // Shared with the builder, so the test can let the same list succeed after the first failure.
  auto fail = std::make_shared<bool>(true);
  const NodeId list =
      List(StoreRows::all(store), qor::share_fn<qor_core::AnyPiece(const StoreRows::RowSignals&)>(
                                      [fail](const StoreRows::RowSignals&) -> qor_core::AnyPiece {
                                        if (*fail) qor::panic("row builder failed");
                                        return qor_core::box_piece(TestLabel("row"));
                                      }))
          .build(root());
  settle();
  const qor_core::GRef<GObject> item = qor_testing::RecordingBackend::make_widget("item");
  // Counted after the list and the item exist, so any difference after the failed bind comes from
  // that bind alone.
  const std::size_t owners = qor_reactive::runtime_info().live_owners;
  const qor_core::ListCallbacks& view = views().lists.at(name(list));
  // The panic must reach the caller of bind_row; the checks after it show that cleanup happened on
  // the way out.
  EXPECT_THROW((*view.bind_row)(0, item.get()), qor::Panic);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners);
  EXPECT_TRUE(qor_core::with_tree([&](qor_core::Tree& t) {
                return qor_core::TreeLists(t).list_cell_keys(list);
              }).empty());

  *fail = false;
  (*view.bind_row)(0, item.get());
  // Binding the same item to the same row again must work and leave exactly one cell, so the
  // failed attempt neither blocks nor doubles it.
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeLists(t).list_cell_keys(list);
            }).size(),
            1U);
}

}  // namespace
}  // namespace qor_pieces_test::list_piece_test
