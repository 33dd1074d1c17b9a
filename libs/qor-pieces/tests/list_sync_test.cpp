#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "list_test_support.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::list_sync_test {
namespace {

using qor_core::TreeEvent;
using qor_pieces::KeyedRows;
using qor_pieces::List;
using qor_pieces::StoreRows;
using Selection = qor_reactive::Binding<std::optional<std::uint64_t>>;
using Ids = std::vector<std::uint64_t>;

// What the native list shows after a turn's updates: a reload reads every row again (and covers
// the turn's changes, as the view's idle sync does), a splice keeps the rows it does not touch
// and reads only its new ones, at their positions after the turn.
template <class Read>
Ids native_rows_after(const std::vector<std::string>& updates, Ids shown, const Read& read_rows) {
  if (std::find(updates.begin(), updates.end(), "reload") != updates.end()) return read_rows();
  constexpr std::uint64_t kNew = 0;  // no record has id 0
  for (const std::string& update : updates) {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    if (std::sscanf(update.c_str(), "splice %zu %zu %zu", &at, &removed, &added) != 3) continue;
    if (at > shown.size() || removed > shown.size() - at) {
      ADD_FAILURE() << update << " past the " << shown.size() << " rows shown";
      return {};
    }
    const auto from = shown.begin() + static_cast<std::ptrdiff_t>(at);
    shown.insert(shown.erase(from, from + static_cast<std::ptrdiff_t>(removed)), added, kNew);
  }
  const Ids now = read_rows();
  if (now.size() != shown.size()) return shown;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == kNew) shown[i] = now[i];
  }
  return shown;
}

class ListSync : public ListTest {
 protected:
  // A store-backed list whose delete and reorder handlers change the store as an application's
  // would.
  List<StoreRows> editable(Ids ids) {
    store = store_of(std::move(ids));
    return List(StoreRows::all(store), store_row())
        .delete_rows({std::nullopt, qor::share_fn<void(std::uint64_t)>([this](std::uint64_t p) {
                        store.remove(store.keys().at(p));
                      }),
                      std::nullopt, true})
        .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                      [this](std::uint64_t from, std::uint64_t to) { store.move_to(from, to); }),
                  std::nullopt, true});
  }
  std::optional<std::uint64_t> none() const { return std::nullopt; }

  // The native list's own delete of `row`, through its guard; answers whether the list has one
  // row fewer after it.
  static bool delete_locally(const qor_core::SharedListSource& source, std::size_t row) {
    const std::size_t before = (*source->row_count)();
    delete_through_guard(source, row);
    return (*source->row_count)() + 1 == before;
  }
  // The native list's own drag of row `from` to `to`, which its view `shown` follows at once. A
  // drag onto itself or past the rows does nothing.
  static void move_locally(const qor_core::SharedListSource& source, Ids& shown, std::size_t from,
                           std::size_t to) {
    if (from == to || from >= (*source->row_count)() || to >= (*source->row_count)()) return;
    (*source->reorder->mover)(from, to);
    const std::uint64_t moved = shown[from];
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(from));
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(to), moved);
  }

  ItemStore store;
  qor_reactive::Signal<std::optional<std::uint64_t>> selected =
      qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt);
};

TEST_F(ListSync, ALocalDeleteIsNotRefreshedAgain) {
  const NodeId list = editable({1, 2, 3}).build(root());
  settle();
  clear_calls();
  delete_through_guard(source_of(list), 1);
  settle();
  EXPECT_EQ(store.keys(), (Ids{1, 3}));
  EXPECT_TRUE(list_updates(list).empty());
  // The pending keys were taken: the next outside change reaches the native list, as the row
  // it added.
  store.push(Item{4, "four", false});
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"splice 2 0 1"}));
}

TEST_F(ListSync, ALocalDeleteAndAnApplicationChangeInOneTurnRefreshOnce) {
  selected.set(std::uint64_t{3});
  const NodeId list = editable({1, 2, 3})
                          .selection(Selection::from_signal(selected))
                          .refresh_rows_on_change(true)
                          .build(root());
  settle();
  clear_calls();
  // The application's change waits for the drain that the delete's handler runs.
  store.push(Item{4, "four", false});
  delete_through_guard(source_of(list), 0);
  settle();
  // Refreshed once, without refreshing the realised rows; the selection re-posted at its new row.
  EXPECT_EQ(list_updates(list), (Calls{"reload", "select [1]"}));
}

TEST_F(ListSync, OutsideChangesRefreshTheRealisedRowsWhenAsked) {
  for (const bool rows_too : {false, true}) {
    clear_calls();
    const NodeId list = editable({1, 2}).refresh_rows_on_change(rows_too).build(root());
    settle();
    clear_calls();
    store.push(Item{3, "three", false});
    settle();
    EXPECT_EQ(list_updates(list),
              rows_too ? (Calls{"splice 2 0 1", "reload"}) : (Calls{"splice 2 0 1"}));
  }
}

TEST_F(ListSync, AStoreListSkipsRunsThatChangeNoIdsButAKeyedListRefreshes) {
  auto noise = qor_reactive::Signal<int>::create(0);
  store = store_of({1, 2});
  const NodeId stored = List(StoreRows::filtered(store,
                                                 [this, noise] {
                                                   noise.get();
                                                   return store.keys();
                                                 }),
                             store_row())
                            .build(root());
  using Keyed = KeyedRows<std::uint64_t, std::uint64_t>;
  const NodeId keyed = List(Keyed::of(
                                [noise] {
                                  noise.get();
                                  return Ids{1, 2};
                                },
                                [](std::uint64_t n) { return n; }),
                            label_row<Keyed>())
                           .build(root());
  settle();
  clear_calls();
  noise.set(1);
  settle();
  EXPECT_TRUE(list_updates(stored).empty());
  EXPECT_EQ(list_updates(keyed), (Calls{"reload"}));
}

// Rows from an id closure are known by their ids: the native list hears what the ids say changed,
// a row moved as its remove and its insert, and several changes as one window of rows.
TEST_F(ListSync, IdClosureRowsSendTheChangeTheirIdsShow) {
  auto ids = qor_reactive::Signal<Ids>::create(Ids{1, 2, 3, 4, 5});
  store = store_of({1, 2, 3, 4, 5, 6, 7});
  const NodeId list =
      List(StoreRows::filtered(store, [ids] { return ids.get(); }), store_row()).build(root());
  settle();
  struct Case {
    Ids next;
    Calls updates;
  };
  const std::vector<Case> cases = {
      {{1, 6, 2, 3, 4, 5}, {"splice 1 0 1"}},
      {{1, 2, 3, 4, 5}, {"splice 1 1 0"}},
      {{2, 3, 4, 1, 5}, {"splice 0 1 0", "splice 3 0 1"}},  // 1 down
      {{1, 2, 3, 4, 5}, {"splice 3 1 0", "splice 0 0 1"}},  // 1 up
      {{2, 1, 3, 4, 5}, {"splice 0 1 0", "splice 1 0 1"}},  // neighbours swapped
      {{2, 7, 6, 4, 5}, {"splice 1 2 2"}},
      {{2, 7, 6, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    clear_calls();
    ids.set(c.next);
    settle();
    EXPECT_EQ(list_updates(list), c.updates) << ::testing::PrintToString(c.next);
  }
}

// A move onto itself changes nothing but still leaves its keys pending and sends its event, so
// the keyed list's next run, which re-reads the same rows, is taken as its echo.
TEST_F(ListSync, AMoveOntoItselfIsStillPendingAndSent) {
  auto noise = qor_reactive::Signal<int>::create(0);
  auto moves = std::make_shared<Calls>();
  using Keyed = KeyedRows<std::uint64_t, std::uint64_t>;
  const NodeId list = List(Keyed::of(
                               [noise] {
                                 noise.get();
                                 return Ids{1, 2, 3};
                               },
                               [](std::uint64_t n) { return n; }),
                           label_row<Keyed>())
                          .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                                        [moves](std::uint64_t from, std::uint64_t to) {
                                          moves->push_back(fmt::format("move {} {}", from, to));
                                        }),
                                    std::nullopt, true})
                          .build(root());
  settle();
  clear_calls();
  (*source_of(list)->reorder->mover)(1, 1);
  EXPECT_EQ(*moves, (Calls{"move 1 1"}));
  noise.set(1);
  settle();
  EXPECT_TRUE(list_updates(list).empty());
  // Consumed: the next run refreshes.
  noise.set(2);
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"reload"}));
}

TEST_F(ListSync, TheSelectionIsPostedOnEveryChangeAndRevealedOnlyFromOutside) {
  selected.set(std::uint64_t{2});
  const NodeId list = editable({1, 2, 3}).selection(Selection::from_signal(selected)).build(root());
  settle();
  // The first post selects without scrolling.
  EXPECT_EQ(list_updates(list), (Calls{"reload", "select [1]"}));

  // A click selects without scrolling.
  clear_calls();
  send(list, TreeEvent(TreeEvent::Selected{0}));
  settle();
  EXPECT_EQ(selected.get_untracked(), std::optional<std::uint64_t>(1));
  EXPECT_EQ(list_updates(list), (Calls{"select [0]"}));

  // The application clears the selection: the native list is cleared too.
  clear_calls();
  selected.set(std::nullopt);
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"select []"}));

  // An item created and selected in one turn: the rows read through to the store find it at
  // once; it is selected and revealed after the row sync has shown it.
  clear_calls();
  store.push(Item{4, "four", false});
  selected.set(std::uint64_t{4});
  settle();
  EXPECT_EQ(list_updates(list),
            (Calls{"splice 3 0 1", "select [3]", "scroll_to_row 3", "select [3]"}));

  // Selecting an existing row from outside reveals it.
  clear_calls();
  selected.set(std::uint64_t{1});
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"select [0]", "scroll_to_row 0"}));
}

TEST_F(ListSync, SelectedPositionsPostOnlyNewSequences) {
  auto positions = qor_reactive::Signal<Ids>::create(Ids{0, 2});
  const NodeId list =
      editable({1, 2, 3}).selected_positions([positions] { return positions.get(); }).build(root());
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"reload", "select [0, 2]"}));
  clear_calls();
  positions.set(Ids{0, 2});
  settle();
  EXPECT_TRUE(list_updates(list).empty());
  positions.set(Ids{1});
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"select [1]"}));
}

// The Items page's road: a filtered store list bound to the selected item, a delete and a move
// made by the native list, then a change of the application's filter.
TEST_F(ListSync, ItemsRoad) {
  auto show_done = qor_reactive::Signal<bool>::create(true);
  store = store_of({1, 2, 3, 4});
  auto visible = [this, show_done] {
    Ids ids;
    const bool all = show_done.get();
    for (std::uint64_t id : store.keys()) {
      if (all || !store.field(id, "done", &Item::get_done, &Item::set_done).get())
        ids.push_back(id);
    }
    return ids;
  };
  selected.set(std::uint64_t{3});
  const NodeId list =
      List(StoreRows::filtered(store, visible), store_row())
          .selection(Selection::from_signal(selected))
          .delete_rows({std::nullopt, qor::share_fn<void(std::uint64_t)>([this](std::uint64_t p) {
                          store.remove(store.keys().at(p));
                        }),
                        std::nullopt, true})
          .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                        [this](std::uint64_t from, std::uint64_t to) { store.move_to(from, to); }),
                    std::nullopt, true})
          .build(root());
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"reload", "select [2]"}));
  const qor_core::SharedListSource source = source_of(list);

  // The native list deletes row 0: the caches drop it at once, the store follows, no refresh;
  // the selection is posted at the selected record's new row, where the native list's stayed
  // at the old position.
  clear_calls();
  delete_through_guard(source, 0);
  EXPECT_EQ((*source->row_count)(), 3U);
  settle();
  EXPECT_EQ(store.keys(), (Ids{2, 3, 4}));
  EXPECT_EQ(list_updates(list), (Calls{"select [1]"}));

  // The native list moves the selected row to the top: again no refresh, the highlight follows.
  clear_calls();
  (*source->reorder->mover)(1, 0);
  EXPECT_EQ((*source->row_key)(0), 3U);
  settle();
  EXPECT_EQ(store.keys(), (Ids{3, 2, 4}));
  EXPECT_EQ(list_updates(list), (Calls{"select [0]"}));

  // The application marks item 3 done and hides done items: its row goes; the selected row
  // is gone, so the native selection is cleared.
  clear_calls();
  store.field(3, "done", &Item::get_done, &Item::set_done).set(true);
  show_done.set(false);
  settle();
  EXPECT_EQ((*source->row_count)(), 2U);
  EXPECT_EQ(list_updates(list), (Calls{"splice 0 1 0", "select []"}));
  EXPECT_EQ(selected.get_untracked(), std::optional<std::uint64_t>(3));
}

// A local edit is taken as echoed only when the store then shows exactly what the native list
// shows; any other answer of the handler refreshes the native list.
TEST_F(ListSync, ALocalEditIsEchoedOnlyByTheSameChange) {
  enum class Edit : std::uint8_t { Move, Delete };
  struct Case {
    Edit edit;
    std::size_t from, to;  // `to` unused for a delete
    std::function<void(ItemStore&)> answer;
    bool refreshed;
  };
  auto move = [](std::size_t from, std::size_t to) {
    return [from, to](ItemStore& s) { s.move_to(from, to); };
  };
  auto remove_at = [](std::size_t at) { return [at](ItemStore& s) { s.remove(s.keys().at(at)); }; };
  const std::vector<Case> cases = {
      {Edit::Move, 1, 2, move(1, 2), false},
      // The neighbour moved across instead: the same rows.
      {Edit::Move, 1, 2, move(2, 1), false},
      // Another record moved in front: the moved record lands where asked, the rows differ.
      {Edit::Move, 1, 2, move(4, 1), true},
      {Edit::Move, 2, 1, move(0, 2), true},
      {Edit::Move, 0, 3, move(0, 3), false},
      {Edit::Move, 0, 3, move(0, 2), true},
      {Edit::Move, 3, 0, move(3, 0), false},
      {Edit::Move, 1, 2,
       [](ItemStore& s) {
         s.move_to(1, 2);
         s.push(Item{9, "nine", false});
       },
       true},
      {Edit::Delete, 2, 0, remove_at(2), false},
      {Edit::Delete, 2, 0, remove_at(3), true},
      {Edit::Delete, 2, 0,
       [](ItemStore& s) {
         s.remove(3);
         s.push(Item{9, "nine", false});
       },
       true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    clear_calls();
    store = store_of({1, 2, 3, 4, 5});
    auto answer = [this, &c](std::uint64_t) { c.answer(store); };
    const NodeId list =
        List(StoreRows::all(store), store_row())
            .delete_rows(
                {std::nullopt, qor::share_fn<void(std::uint64_t)>(answer), std::nullopt, true})
            .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                          [answer](std::uint64_t from, std::uint64_t) { answer(from); }),
                      std::nullopt, true})
            .build(root());
    settle();
    clear_calls();
    const qor_core::SharedListSource source = source_of(list);
    if (c.edit == Edit::Move) {
      (*source->reorder->mover)(c.from, c.to);
    } else {
      delete_through_guard(source, c.from);
    }
    settle();
    EXPECT_EQ(list_updates(list) == Calls{"reload"}, c.refreshed) << "case " << i;
    EXPECT_EQ(list_updates(list).empty(), !c.refreshed) << "case " << i;
  }
}

// The native list as a reference: it edits its own rows on a local delete or move and re-reads
// every row on a reload. Over random turns of application edits and local edits, what it shows
// after each turn must be the store's records, and the rows the list reads must agree.
TEST_F(ListSync, TheNativeRowsFollowTheStoreOverRandomTurns) {
  enum class Op : std::uint8_t { Push, Remove, Move, Insert, LocalDelete, LocalMove };
  std::mt19937 random(4747);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  // How the application's handlers answer a local edit: as asked, with another edit of the
  // same kind, or as asked plus a record of their own.
  enum class Answer : std::uint8_t { AsAsked, Otherwise, AndMore };
  Answer answer = Answer::AsAsked;
  std::uint64_t next_id = 6;
  store = store_of({1, 2, 3, 4, 5});
  auto other = [&](std::size_t position) {
    return (position + 1 + pick(store.keys().size() - 1)) % store.keys().size();
  };
  const NodeId list =
      List(StoreRows::all(store), store_row())
          .delete_rows({std::nullopt, qor::share_fn<void(std::uint64_t)>([&](std::uint64_t p) {
                          const std::size_t at = answer == Answer::Otherwise ? other(p) : p;
                          store.remove(store.keys().at(at));
                          if (answer == Answer::AndMore) store.push(Item{next_id++, "more", false});
                        }),
                        std::nullopt, true})
          .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                        [&](std::uint64_t from, std::uint64_t to) {
                          // Another record to anywhere else, so that the store changes.
                          const std::size_t moved = other(from);
                          const std::size_t target = other(moved);
                          if (answer == Answer::Otherwise) {
                            store.move_to(moved, target);
                          } else {
                            store.move_to(from, to);
                          }
                          if (answer == Answer::AndMore) {
                            store.push(Item{next_id++, "more", false});
                          }
                        }),
                    std::nullopt, true})
          .build(root());
  settle();
  const qor_core::SharedListSource source = source_of(list);
  auto read_rows = [&] {
    Ids rows;
    for (std::size_t i = 0; i < (*source->row_count)(); ++i) rows.push_back(*(*source->row_key)(i));
    return rows;
  };
  Ids shown = read_rows();
  for (int turn = 0; turn < 1500; ++turn) {
    clear_calls();
    for (std::size_t ops = 1 + pick(3); ops > 0; --ops) {
      const Ids keys = store.keys();
      const std::size_t answer_roll = pick(10);
      answer = answer_roll < 6   ? Answer::AsAsked
               : answer_roll < 8 ? Answer::Otherwise
                                 : Answer::AndMore;
      const std::size_t roll = pick(100);
      Op op = roll < 20   ? Op::Push
              : roll < 35 ? Op::Remove
              : roll < 50 ? Op::Move
              : roll < 65 ? Op::Insert
              : roll < 85 ? Op::LocalDelete
                          : Op::LocalMove;
      if (keys.size() < 2 && op != Op::Push) op = Op::Insert;
      switch (op) {
        case Op::Push:
          store.push(Item{next_id, "pushed", false});
          ++next_id;
          break;
        case Op::Remove:
          store.remove(keys[pick(keys.size())]);
          break;
        case Op::Move:
          store.move_to(pick(keys.size()), pick(keys.size()));
          break;
        case Op::Insert:
          store.insert_record(next_id, qor_model::share_value(Item{next_id, "inserted", false}),
                              pick(keys.size() + 1));
          ++next_id;
          break;
        case Op::LocalDelete: {
          // The native list shows `shown`: it deletes one of those rows.
          if (shown.empty()) break;
          const std::size_t row = pick(shown.size());
          if (delete_locally(source, row) || store.keys().size() < keys.size()) {
            shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(row));
          }
          break;
        }
        case Op::LocalMove: {
          if (shown.size() < 2) break;
          const std::size_t from = pick(shown.size());
          const std::size_t to = pick(shown.size());
          move_locally(source, shown, from, to);
          break;
        }
      }
    }
    settle();
    shown = native_rows_after(list_updates(list), shown, read_rows);
    ASSERT_EQ(read_rows(), store.keys()) << "turn " << turn;
    ASSERT_EQ(shown, store.keys()) << "turn " << turn;
  }
}

// A List over the records a query accepts (here: open items while `hide_done`) tells the native
// list only of a change that shows, hides or reorders its rows, as the rows that came and went;
// a new query reloads it.
TEST_F(ListSync, AQueryListReloadsOnlyWhenItsRowsChange) {
  auto hide_done = qor_reactive::Signal<bool>::create(true);
  auto done = [this](std::uint64_t id, bool value) {
    return
        [this, id, value] { store.field(id, "done", &Item::get_done, &Item::set_done).set(value); };
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    Calls updates;
  };
  // Over 1, 2 (done), 3, 4, 5: rows 1, 3, 4, 5.
  const std::vector<Case> cases = {
      {"a field the query does not read",
       [this] { store.field(3, "title", &Item::get_title, &Item::set_title).set("three"); },
       {}},
      {"an open item done", done(3, true), {"splice 1 1 0"}},
      {"a done item done again", done(2, true), {}},
      {"a done item opened", done(2, false), {"splice 1 0 1"}},
      {"a done item pushed",
       [this] {
         store.push(Item{6, "six", true});
       },
       {}},
      {"an open item pushed",
       [this] {
         store.push(Item{6, "six", false});
       },
       {"splice 4 0 1"}},
      {"a hidden item removed", [this] { store.remove(2); }, {}},
      {"a row removed", [this] { store.remove(3); }, {"splice 1 1 0"}},
      {"a hidden item moved", [this] { store.move_to(1, 4); }, {}},
      {"a row moved past hidden items only", [this] { store.move_to(0, 1); }, {}},
      // 1 goes behind 3: its remove and its insert.
      {"a row moved past another row",
       [this] { store.move_to(0, 2); },
       {"splice 0 1 0", "splice 1 0 1"}},
      {"a query showing more rows", [hide_done] { hide_done.set(false); }, {"reload"}},
  };
  for (const Case& c : cases) {
    clear_calls();
    hide_done.set(true);
    store = store_of({1, 2, 3, 4, 5});
    store.field(2, "done", &Item::get_done, &Item::set_done).set(true);
    const NodeId list = List(StoreRows::matching(
                                 store, [hide_done] { return hide_done.get(); },
                                 [](bool hide, const Item& item) { return !(hide && item.done); }),
                             store_row())
                            .build(root());
    settle();
    clear_calls();
    c.change();
    settle();
    EXPECT_EQ(list_updates(list), c.updates) << c.what;
  }
  // The query changes to one that shows the same rows: no item is done.
  clear_calls();
  store = store_of({1, 2, 3});
  const NodeId list = List(StoreRows::matching(
                               store, [hide_done] { return hide_done.get(); },
                               [](bool hide, const Item& item) { return !(hide && item.done); }),
                           store_row())
                          .build(root());
  settle();
  clear_calls();
  hide_done.set(!hide_done.get_untracked());
  settle();
  EXPECT_TRUE(list_updates(list).empty());
}

// A local delete answered by the delete and a new query in the same turn is no echo, even when
// the new rows have the count and lack the key that the deleted row would leave.
TEST_F(ListSync, ALocalDeleteWithANewQueryIsRefreshed) {
  auto hidden = qor_reactive::Signal<std::uint64_t>::create(4);
  store = store_of({1, 2, 3, 4});
  const NodeId list =
      List(StoreRows::matching(
               store, [hidden] { return hidden.get(); },
               [](std::uint64_t hide, const Item& item) { return item.id != hide; }),
           store_row())
          .delete_rows({std::nullopt, qor::share_fn<void(std::uint64_t)>([&](std::uint64_t) {
                          store.remove(2);
                          hidden.set(3);
                        }),
                        std::nullopt, true})
          .build(root());
  settle();
  clear_calls();
  const qor_core::SharedListSource source = source_of(list);
  delete_through_guard(source, 1);
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"reload"}));
  EXPECT_EQ((*source->row_key)(1), 4U);
}

// The native list as a reference, as above, over the records a query accepts: the application
// pushes, inserts, removes and moves records, marks them done or open and changes the query;
// the native list deletes and moves rows, which the handlers answer as asked or otherwise.
// After each turn the native list must show the accepted records.
TEST_F(ListSync, TheNativeRowsFollowAQueryOverRandomTurns) {
  enum class Op : std::uint8_t { Push, Remove, Move, Insert, Done, Query, LocalDelete, LocalMove };
  std::mt19937 random(4749);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  auto hide_done = qor_reactive::Signal<bool>::create(true);
  store = store_of({1, 2, 3, 4, 5});
  auto accepted = [&] {
    Ids ids;
    const bool hide = hide_done.get_untracked();
    for (std::uint64_t id : store.keys()) {
      if (!hide || !store.field(id, "done", &Item::get_done, &Item::set_done).get_untracked()) {
        ids.push_back(id);
      }
    }
    return ids;
  };
  auto store_position = [&](std::uint64_t id) { return *store.position_of(id); };
  bool as_asked = true;
  std::uint64_t next_id = 6;
  const NodeId list =
      List(StoreRows::matching(
               store, [hide_done] { return hide_done.get(); },
               [](bool hide, const Item& item) { return !(hide && item.done); }),
           store_row())
          .delete_rows(
              {std::nullopt, qor::share_fn<void(std::uint64_t)>([&](std::uint64_t p) {
                 // Rows the native list has not been shown yet may be fewer.
                 const Ids rows = accepted();
                 if (p >= rows.size()) return;
                 // Otherwise: the item is marked done instead, which hides it only
                 // while done items are hidden.
                 if (as_asked) {
                   store.remove(rows.at(p));
                 } else {
                   store.field(rows.at(p), "done", &Item::get_done, &Item::set_done).set(true);
                 }
               }),
               std::nullopt, true})
          .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                        [&](std::uint64_t from, std::uint64_t to) {
                          // The record goes where the row's neighbour is, which puts it at that
                          // row among the accepted ones; otherwise to the end (the front when
                          // it is there already), so that the store changes either way.
                          const Ids rows = accepted();
                          if (from >= rows.size() || to >= rows.size()) return;
                          const std::size_t at = store_position(rows.at(from));
                          const std::size_t last = store.size() - 1;
                          const std::size_t target =
                              as_asked ? store_position(rows.at(to)) : (at == last ? 0 : last);
                          store.move_to(at, target);
                        }),
                    std::nullopt, true})
          .build(root());
  settle();
  const qor_core::SharedListSource source = source_of(list);
  auto read_rows = [&] {
    Ids rows;
    for (std::size_t i = 0; i < (*source->row_count)(); ++i) rows.push_back(*(*source->row_key)(i));
    return rows;
  };
  Ids shown = read_rows();
  ASSERT_EQ(shown, accepted());
  for (int turn = 0; turn < 1500; ++turn) {
    clear_calls();
    for (std::size_t ops = 1 + pick(3); ops > 0; --ops) {
      const Ids keys = store.keys();
      as_asked = pick(10) < 7;
      const std::size_t roll = pick(100);
      Op op = roll < 15   ? Op::Push
              : roll < 27 ? Op::Remove
              : roll < 39 ? Op::Move
              : roll < 51 ? Op::Insert
              : roll < 68 ? Op::Done
              : roll < 73 ? Op::Query
              : roll < 88 ? Op::LocalDelete
                          : Op::LocalMove;
      if (keys.size() < 2 && (op == Op::Remove || op == Op::Move || op == Op::Done)) op = Op::Push;
      switch (op) {
        case Op::Push:
          store.push(Item{next_id++, "pushed", pick(3) == 0});
          break;
        case Op::Remove:
          store.remove(keys[pick(keys.size())]);
          break;
        case Op::Move:
          store.move_to(pick(keys.size()), pick(keys.size()));
          break;
        case Op::Insert:
          store.insert_record(next_id, qor_model::share_value(Item{next_id, "inserted", false}),
                              pick(keys.size() + 1));
          ++next_id;
          break;
        case Op::Done: {
          const std::uint64_t id = keys[pick(keys.size())];
          auto field = store.field(id, "done", &Item::get_done, &Item::set_done);
          field.set(!field.get_untracked());
          break;
        }
        case Op::Query:
          hide_done.set(!hide_done.get_untracked());
          break;
        case Op::LocalDelete: {
          if (shown.empty()) break;
          const std::size_t row = pick(shown.size());
          if (delete_locally(source, row)) {
            shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(row));
          }
          break;
        }
        case Op::LocalMove: {
          if (shown.size() < 2) break;
          const std::size_t from = pick(shown.size());
          const std::size_t to = pick(shown.size());
          move_locally(source, shown, from, to);
          break;
        }
      }
    }
    settle();
    shown = native_rows_after(list_updates(list), shown, read_rows);
    ASSERT_EQ(read_rows(), accepted()) << "turn " << turn;
    ASSERT_EQ(shown, accepted()) << "turn " << turn;
  }
}

// A sectioned List over a store changed at random places, one or several changes a turn, the
// section of a record being its id modulo 4: after each turn the native list must see headers
// exactly where a fresh walk over the rows' sections puts them.
TEST_F(ListSync, SectionHeadersFollowTheStoreOverRandomTurns) {
  std::mt19937 random(4748);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  store = store_of({4, 5, 8, 9, 13});
  std::uint64_t serial = 4;
  // A fresh id in `section`.
  auto new_id = [&](std::uint64_t section) { return ++serial * 4 + section; };
  List(StoreRows::all(store), store_row())
      .sections(qor::share_fn<std::uint64_t(std::uint64_t)>(
                    [this](std::uint64_t row) { return store.key_at(row).value_or(0) % 4; }),
                store_row())
      .build(root());
  settle();
  const qor_core::ListCallbacks& view = views().lists.begin()->second;
  ASSERT_TRUE(view.is_header);
  for (int turn = 0; turn < 1500; ++turn) {
    for (std::size_t ops = 1 + (pick(4) == 0 ? pick(3) : 0); ops > 0; --ops) {
      const Ids keys = store.keys();
      const std::size_t roll = keys.size() < 2 ? 0 : pick(10);
      if (roll < 4) {
        // Often in the section of the row it lands before, so that sections grow.
        const std::size_t at = pick(keys.size() + 1);
        const bool join = !keys.empty() && pick(2) == 0;
        const std::uint64_t id = new_id(join ? keys[std::min(at, keys.size() - 1)] % 4 : pick(4));
        store.insert_record(id, qor_model::share_value(Item{id, "inserted", false}), at);
      } else if (roll < 7) {
        store.remove(keys[pick(keys.size())]);
      } else {
        store.move_to(pick(keys.size()), pick(keys.size()));
      }
    }
    settle();
    std::vector<bool> headers;
    const Ids keys = store.keys();
    for (std::size_t row = 0; row < keys.size(); ++row) {
      if (row == 0 || keys[row] % 4 != keys[row - 1] % 4) headers.push_back(true);
      headers.push_back(false);
    }
    ASSERT_EQ((*view.item_count)(), headers.size()) << "turn " << turn;
    for (std::size_t position = 0; position < headers.size(); ++position) {
      ASSERT_EQ((*view.is_header)(position), headers[position])
          << "turn " << turn << ", position " << position;
    }
  }
}

}  // namespace
}  // namespace qor_pieces_test::list_sync_test
