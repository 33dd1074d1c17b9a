/*
 * Runs a store's write operations and checks the changes they report, the stored order and names,
 * and how often reactive readers rerun. In the tests the store is filled first and the change
 * recorder is started afterwards, so the recorded list begins with the write under test. Changes
 * appear in that list as soon as a write returns, whereas readers rerun at `drain()`, which is why
 * run counts are read after it. Before and after values depend on a live `UndoHistory`, so several
 * tests hold one that they never register the store with.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/undo_history.hpp"

namespace qor_model::test_support::store_transactions_test {
namespace {

using StoreTransactions = ModelTest;

// The first path part is the store's id; `at` throws on an empty path instead of reading past its
// end.
std::uint64_t store_path_id(const ModelChange& change) { return change.path.at(0); }

// An insert is described by where and what: `before` holds the position, `after` the record. The
// store already has one record, so the pushed one lands at position 1. The list change that
// follows carries no values, since it just marks the order as changed.
TEST_F(StoreTransactions, PushReportsThePositionAndACopyThenTheList) {
  auto history = UndoHistory::create(100);
  Store store = store_of({1});
  auto changes = record_changes();
  store.push(rec(2, "B"));
  ASSERT_EQ(changes->size(), 2u);
  const ModelChange& record = (*changes)[0];
  EXPECT_EQ(record.path, (std::vector<std::uint64_t>{store.store_id, 2}));
  EXPECT_EQ(record.name, "push");
  EXPECT_EQ(record.kind, ChangeKind::Insert);
  EXPECT_EQ(*value_of<Position>(record.before), Position{1});
  EXPECT_EQ(value_of<Rec>(record.after)->name, "B");
  EXPECT_FALSE(record.transaction);
  const ModelChange& list = (*changes)[1];
  EXPECT_EQ(list.path, (std::vector<std::uint64_t>{store.store_id, LIST_PART}));
  EXPECT_FALSE(list.before);
  EXPECT_FALSE(list.after);
}

// The reports still come without a history, two for the push and one for the field write, but
// their values stay empty.
TEST_F(StoreTransactions, WithoutAHistoryNothingIsCaptured) {
  Store store = store_of({1});
  auto changes = record_changes();
  store.push(rec(2));
  store.field(2, "done", &Rec::get_done, &Rec::set_done).set(true);
  ASSERT_EQ(changes->size(), 3u);
  for (const ModelChange& change : *changes) {
    EXPECT_FALSE(change.before);
    EXPECT_FALSE(change.after);
  }
}

TEST_F(StoreTransactions, RemoveRefusesAMissingKeyAndReportsTheRemovedRecord) {
  auto history = UndoHistory::create(100);
  Store store = store_of({1, 2, 3});
  auto changes = record_changes();
  // Reading the keys inside the counted function subscribes it to the list. Its first run already
  // counts as 1, so a refused remove must leave the count there.
  auto list_runs = count_runs([store] { store.keys(); });

  EXPECT_FALSE(store.remove(9));
  drain();
  EXPECT_TRUE(changes->empty());
  EXPECT_EQ(*list_runs, 1);

  EXPECT_TRUE(store.remove(2));
  EXPECT_EQ(names(store), (std::vector<std::string>{"r1", "r3"}));
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ((*changes)[0].name, "remove");
  EXPECT_EQ((*changes)[0].kind, ChangeKind::Remove);
  // A remove mirrors an insert: the record sits in `before` and the position it left in `after`.
  EXPECT_EQ(value_of<Rec>((*changes)[0].before)->name, "r2");
  EXPECT_EQ(*value_of<Position>((*changes)[0].after), Position{1});
  drain();
  EXPECT_EQ(*list_runs, 2);
}

// Key 7 stands at positions 0 and 2, and remove takes the later one. Undo depends on the reported
// position: putting the record back by key alone could not tell the two apart.
TEST_F(StoreTransactions, RemoveOfADuplicateReportsThePositionItRemovedFrom) {
  auto history = UndoHistory::create(100);
  Store store = Store::create();
  store.register_with_history(*history);
  store.push(rec(7, "first"));
  store.push(rec(8, "middle"));
  store.push(rec(7, "last"));
  // Closes the three pushes as a group of their own, so that the undo below takes back the removal
  // and leaves them in place.
  history->commit_group();
  auto changes = record_changes();
  ASSERT_TRUE(store.remove(7));
  EXPECT_EQ(value_of<Rec>((*changes)[0].before)->name, "last");
  EXPECT_EQ(*value_of<Position>((*changes)[0].after), Position{2});
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(store.to_json().value(),
            R"([{"id":7,"name":"first","done":false},{"id":8,"name":"middle","done":false},)"
            R"({"id":7,"name":"last","done":false}])");
}

// `remove_record` shares the refusal of `remove`, but its change is named "undo".
TEST_F(StoreTransactions, RemoveRecordOfAMissingKeyRefusesAndReportsNothing) {
  Store store = store_of({1});
  auto changes = record_changes();
  auto list_runs = count_runs([store] { store.keys(); });
  EXPECT_FALSE(store.remove_record(5));
  drain();
  EXPECT_TRUE(changes->empty());
  EXPECT_EQ(*list_runs, 1);
  EXPECT_TRUE(store.remove_record(1));
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ((*changes)[0].name, "undo");
}

TEST_F(StoreTransactions, MoveToRefusesBadPositionsAndRotates) {
  auto history = UndoHistory::create(100);
  Store store = Store::create();
  store.push(rec(1, "A"));
  store.push(rec(2, "B"));
  store.push(rec(3, "C"));
  auto changes = record_changes();
  EXPECT_FALSE(store.move_to(1, 1));
  // Three records give the positions 0 to 2, so 3 is already out of range; moving a record onto
  // its own position is refused as well.
  EXPECT_FALSE(store.move_to(0, 3));
  EXPECT_TRUE(changes->empty());

  // The target is the position after the move: taking A out of A, B, C leaves B, C, and putting it
  // at 2 gives B, C, A.
  EXPECT_TRUE(store.move_to(0, 2));
  EXPECT_EQ(names(store), (std::vector<std::string>{"B", "C", "A"}));
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ((*changes)[0].kind, ChangeKind::Move);
  EXPECT_EQ(*value_of<Position>((*changes)[0].before), Position{0});
  EXPECT_EQ(*value_of<Position>((*changes)[0].after), Position{2});

  EXPECT_TRUE(store.move_to(2, 0));
  EXPECT_EQ(names(store), (std::vector<std::string>{"A", "B", "C"}));
  // `move_record` takes a key where `move_to` takes a position: key 3 is C, which stands last
  // here.
  EXPECT_TRUE(store.move_record(3, 0));
  EXPECT_EQ(names(store), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_FALSE(store.move_record(9, 0));
}

// A load reports one change whose path is the store's id alone. Readers of the list or of a field
// do not rerun although their records are gone; code that must notice a load has to call `track()`
// on the store.
TEST_F(StoreTransactions, LoadReplacesEverythingAndNotifiesOnlyTheStore) {
  Store store = store_of({1, 2});
  auto changes = record_changes();
  auto store_runs = count_runs([store] { store.track(); });
  auto list_runs = count_runs([store] { store.keys(); });
  auto name = store.field(1, "name", &Rec::get_name, &Rec::set_name);
  auto field_runs = count_runs([name] { name.get(); });
  store.load("load", {});
  drain();
  EXPECT_TRUE(store.keys().empty());
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ((*changes)[0].path, (std::vector<std::uint64_t>{store.store_id}));
  EXPECT_EQ((*changes)[0].name, "load");
  EXPECT_EQ((*changes)[0].kind, ChangeKind::Field);
  EXPECT_FALSE((*changes)[0].before);
  EXPECT_EQ(*store_runs, 2);
  EXPECT_EQ(*list_runs, 1);
  EXPECT_EQ(*field_runs, 1);
}

// A write is not compared with the old value: setting false over false reruns the reader and
// reports a change with equal values.
TEST_F(StoreTransactions, SettingTheSameValueIsStillAChange) {
  auto history = UndoHistory::create(100);
  Store store = store_of({1});
  auto done = store.field(1, "done", &Rec::get_done, &Rec::set_done);
  auto runs = count_runs([done] { done.get(); });
  auto changes = record_changes();
  done.set(false);
  drain();
  EXPECT_EQ(*runs, 2);
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ((*changes)[0].path,
            (std::vector<std::uint64_t>{store.store_id, 1, field_part("done")}));
  EXPECT_EQ(*value_of<bool>((*changes)[0].before), false);
  EXPECT_EQ(*value_of<bool>((*changes)[0].after), false);
}

// A handle can be made for a key the store lacks; a write through it is dropped without a report.
TEST_F(StoreTransactions, SetOnAMissingRecordDoesNothing) {
  Store store = store_of({1});
  auto changes = record_changes();
  store.field(2, "done", &Rec::get_done, &Rec::set_done).set(true);
  EXPECT_TRUE(changes->empty());
}

// Grouped writes change the text and wake readers but report nothing until `set_text` commits
// them. Each field keeps its own starting text, so the interleaved typing in two records ends as
// two separate changes.
TEST_F(StoreTransactions, GroupedTextWritesCommitAsOneChange) {
  auto history = UndoHistory::create(100);
  Store store = Store::create();
  store.push(rec(1, ""));
  store.push(rec(2, "keep"));
  auto name1 = store.field(1, "name", &Rec::get_name, &Rec::set_name);
  auto name2 = store.field(2, "name", &Rec::get_name, &Rec::set_name);
  auto seen = std::make_shared<std::vector<std::string>>();
  count_runs([name1, seen] { seen->push_back(name1.get()); });
  auto changes = record_changes();

  name1.set_text_grouped("a");
  drain();
  name1.set_text_grouped("ab");
  name2.set_text_grouped("keep!");
  name1.set_text_grouped("abc");
  drain();
  EXPECT_TRUE(changes->empty());
  // "ab" is missing because "abc" replaced it before the next drain.
  EXPECT_EQ(*seen, (std::vector<std::string>{"", "a", "abc"}));

  name1.set_text("abc");
  ASSERT_EQ(changes->size(), 1u);
  // The committed `before` is the text from ahead of the first grouped write, not the previous
  // keystroke "ab".
  EXPECT_EQ(*value_of<std::string>((*changes)[0].before), "");
  EXPECT_EQ(*value_of<std::string>((*changes)[0].after), "abc");

  // The other field's edit is still open.
  name2.set_text("keep!");
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ(*value_of<std::string>((*changes)[1].before), "keep");

  // Typing and deleting a letter still commits one change, before equal to after.
  name1.set_text_grouped("abcd");
  name1.set_text_grouped("abc");
  name1.set_text("abc");
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_EQ(*value_of<std::string>((*changes)[2].before), "abc");
  EXPECT_EQ(*value_of<std::string>((*changes)[2].after), "abc");

  // A commit with no open edit is a plain write.
  name1.set_text("xyz");
  ASSERT_EQ(changes->size(), 4u);
  EXPECT_EQ(*value_of<std::string>((*changes)[3].before), "abc");
  EXPECT_EQ(name1.get_text(), "xyz");
}

TEST_F(StoreTransactions, ANestedMutedScopeLeavesItsOuterScopeMuted) {
  Store store = store_of({1});
  auto done = store.field(1, "done", &Rec::get_done, &Rec::set_done);
  auto changes = record_changes();
  {
    detail::MutedScope outer;
    { detail::MutedScope inner; }
    // The inner scope's end must restore the muted state it found; simply switching muting off
    // would let the next write be reported.
    EXPECT_TRUE(ModelRuntime::changes_muted());
    done.set(true);
  }
  EXPECT_FALSE(ModelRuntime::changes_muted());
  EXPECT_TRUE(changes->empty());
  done.set(false);
  EXPECT_EQ(changes->size(), 1u);
}

// Unlike a plain write, a commit has its `before` without a history, because the open edit kept
// the text it started from. The committed text may also differ from the last grouped one.
TEST_F(StoreTransactions, CommitCarriesValuesEvenWithoutAHistory) {
  Store store = store_of({1});
  auto name = store.field(1, "name", &Rec::get_name, &Rec::set_name);
  auto changes = record_changes();
  name.set_text_grouped("x");
  name.set_text("xy");
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ(*value_of<std::string>((*changes)[0].before), "r1");
  EXPECT_EQ(*value_of<std::string>((*changes)[0].after), "xy");
}

TEST_F(StoreTransactions, SetFieldByNameChecksNameAndType) {
  Store store = store_of({1});
  auto changes = record_changes();
  // Refused in turn: a value of the wrong type, an unknown field name and a missing record.
  EXPECT_FALSE(store.set_field_by_name(1, "name", share_value(true)));
  EXPECT_FALSE(store.set_field_by_name(1, "colour", share_value(std::string("red"))));
  EXPECT_FALSE(store.set_field_by_name(2, "name", share_value(std::string("x"))));
  EXPECT_TRUE(changes->empty());
  EXPECT_TRUE(store.set_field_by_name(1, "name", share_value(std::string("x"))));
  EXPECT_EQ(names(store), (std::vector<std::string>{"x"}));
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_FALSE((*changes)[0].before);
}

TEST_F(StoreTransactions, InsertRecordPlacesByPositionAndChecksTheType) {
  Store store = store_of({1, 2});
  EXPECT_FALSE(store.insert_record(3, share_value(std::string("not a record")), std::nullopt));
  // Position 7 is past the end, so the record is appended: r1, r2, r3. Inserting at 0 then gives
  // r4, r1, r2, r3, and inserting at 2 puts r5 between r1 and r2.
  EXPECT_TRUE(store.insert_record(3, share_value(rec(3, "r3")), 7));
  EXPECT_TRUE(store.insert_record(4, share_value(rec(4, "r4")), 0));
  EXPECT_TRUE(store.insert_record(5, share_value(rec(5, "r5")), 2));
  EXPECT_EQ(names(store), (std::vector<std::string>{"r4", "r1", "r5", "r2", "r3"}));
  // The index follows the shifted positions.
  EXPECT_EQ(store.field(2, "name", &Rec::get_name, &Rec::set_name).get_untracked(), "r2");
}

// Changes made by a replay carry "undo" or "redo" as their transaction, which lets a listener tell
// them from ordinary edits.
TEST_F(StoreTransactions, ReplaysCarryTheTransactionName) {
  auto history = UndoHistory::create(100);
  Store store = store_of({1});
  store.register_with_history(*history);
  history->commit_group();
  store.field(1, "done", &Rec::get_done, &Rec::set_done).set(true);
  auto changes = record_changes();
  ASSERT_TRUE(history->undo());
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ((*changes)[0].transaction, std::optional<std::string>("undo"));
  EXPECT_EQ(store_path_id((*changes)[0]), store.store_id);
  ASSERT_TRUE(history->redo());
  EXPECT_EQ((*changes)[1].transaction, std::optional<std::string>("redo"));
  // The name lasts only as long as the replay; left set, it would mark later edits as replays.
  EXPECT_FALSE(ModelRuntime::transaction_name());
}

}  // namespace
}  // namespace qor_model::test_support::store_transactions_test
