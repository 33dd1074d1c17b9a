/*
 * Checks how an UndoHistory turns the changes of a Store into steps, and how undo and redo replay
 * them. A write stays pending until its group is committed: by commit_group, by undo itself, or at
 * the end of a reactive turn. Committed steps then pass between the undo and redo lists, and the
 * tests read the outcome from the store's keys and fields, the step counts and the history's
 * signals. The later tests cover step labels, the release of a history and typing that is still
 * open.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"

namespace qor_model::test_support::undo_history_test {
namespace {

class UndoHistoryTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    history = UndoHistory::create(100);
    store = store_of({1, 2, 3, 4, 5});
    store.register_with_history(*history);
    // Committing before clearing leaves neither a pending change nor a step from the setup, so the
    // counts in the tests start at 0.
    history->commit_group();
    history->clear();
  }

  // Only writes: the caller decides where the step ends, so several calls before one commit share
  // a step.
  void set_done(std::uint64_t key, bool value) {
    store.field(key, "done", &Rec::get_done, &Rec::set_done).set(value);
  }

  // Tests that release the history reset this pointer and expect recording to stop, so nothing
  // else may keep the history alive.
  std::shared_ptr<UndoHistory> history;
  Store store;
};

TEST(HumanizeName, TurnsFieldNamesIntoLabels) {
  EXPECT_EQ(humanize_name("show_done"), "Show done");
  EXPECT_EQ(humanize_name("push"), "Push");
  EXPECT_EQ(humanize_name("move-to"), "Move to");
  EXPECT_EQ(humanize_name("Name"), "Name");
  EXPECT_EQ(humanize_name(""), "");
  // The first letter here is not ASCII, and the text comes back unchanged rather than with a
  // capital.
  EXPECT_EQ(humanize_name("élan"), "élan");
}

TEST_F(UndoHistoryTest, LimitZeroKeepsOneStep) {
  // A limit of 0 acts as 1: the second commit pushes out the first step and the count stays at 1.
  auto small = UndoHistory::create(0);
  store.register_with_history(*small);
  set_done(1, true);
  small->commit_group();
  set_done(2, true);
  small->commit_group();
  EXPECT_EQ(small->undo_count(), 1u);
}

TEST_F(UndoHistoryTest, TheLimitDropsTheOldestStep) {
  for (int i = 0; i < 101; ++i) {
    // The value alternates, true for even i, so that no write repeats the one before it.
    set_done(1, i % 2 == 0);
    history->commit_group();
  }
  EXPECT_EQ(history->undo_count(), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(history->undo()) << i;
  // Of 101 steps the limit of 100 dropped the first, so the 101st undo finds nothing to take back.
  EXPECT_FALSE(history->undo());
  EXPECT_FALSE(history->can_undo.get_untracked());
  EXPECT_TRUE(history->can_redo.get_untracked());
}

TEST_F(UndoHistoryTest, AddThenUndoRemovesAndRedoPutsItBackInPlace) {
  store.push(rec(6, "r6"));
  history->commit_group();
  EXPECT_EQ(history->undo_label.get_untracked(), "Push");
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(history->redo_label.get_untracked(), "Push");
  ASSERT_TRUE(history->redo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(history->redo());
}

TEST_F(UndoHistoryTest, UndoingARemovalRestoresThePosition) {
  // The argument is a key, not a position; undo has to put record 3 back between 2 and 4 rather
  // than at the end.
  ASSERT_TRUE(store.remove(3));
  history->commit_group();
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(history->redo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2, 4, 5}));
}

TEST_F(UndoHistoryTest, MovesAndFieldsUndoAndRedo) {
  // These arguments are positions: the record at 0 goes to 4, giving 2, 3, 4, 5, 1. The move and
  // the rename share one group, so a single undo reverts both.
  ASSERT_TRUE(store.move_to(0, 4));
  store.field(2, "name", &Rec::get_name, &Rec::set_name).set("two");
  history->commit_group();
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(names(store)[1], "r2");
  ASSERT_TRUE(history->redo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{2, 3, 4, 5, 1}));
  // names is indexed by position: record 2 sits at 1 after the undo, and at 0 once the redo has
  // moved record 1 to the end again.
  EXPECT_EQ(names(store)[0], "two");
}

TEST_F(UndoHistoryTest, UndoRightAfterAChangeCommitsItFirst) {
  set_done(4, true);
  ASSERT_TRUE(history->undo());
  EXPECT_FALSE(store.field(4, "done", &Rec::get_done, &Rec::set_done).get_untracked());
  // The pending write became a step and was taken back within the same call, so none is left.
  EXPECT_EQ(history->undo_count(), 0u);
}

TEST_F(UndoHistoryTest, ANewStepAfterAnUndoEmptiesRedo) {
  set_done(1, true);
  history->commit_group();
  ASSERT_TRUE(history->undo());
  EXPECT_TRUE(history->can_redo.get_untracked());
  EXPECT_EQ(history->redo_label.get_untracked(), "Done");
  set_done(2, true);
  history->commit_group();
  EXPECT_FALSE(history->can_redo.get_untracked());
  EXPECT_EQ(history->redo_label.get_untracked(), "");
  EXPECT_EQ(history->undo_label.get_untracked(), "Done");
}

TEST_F(UndoHistoryTest, ARedoWithPendingChangesReplaysThenTheTurnEmptiesRedo) {
  set_done(1, true);
  history->commit_group();
  ASSERT_TRUE(history->undo());
  set_done(2, true);  // pending
  // Unlike undo, redo must not commit the pending write first: that new step would empty the redo
  // list and leave nothing to replay.
  ASSERT_TRUE(history->redo());
  EXPECT_TRUE(store.field(1, "done", &Rec::get_done, &Rec::set_done).get_untracked());
  history->commit_group();
  EXPECT_EQ(history->redo_count(), 0u);
  // The two steps are the replayed change of record 1 and the pending change of record 2.
  EXPECT_EQ(history->undo_count(), 2u);
}

TEST_F(UndoHistoryTest, ALoadClearsBothLists) {
  set_done(1, true);
  history->commit_group();
  set_done(2, true);
  history->commit_group();
  // Leaves one step in each list, so the load has something to clear in both.
  ASSERT_TRUE(history->undo());
  store.load("load", {rec(1)});
  EXPECT_EQ(history->undo_count(), 0u);
  EXPECT_EQ(history->redo_count(), 0u);
  EXPECT_FALSE(history->can_undo.get_untracked());
  EXPECT_FALSE(history->can_redo.get_untracked());
}

TEST_F(UndoHistoryTest, UnregisteredStoresAndListReportsNeverBecomeSteps) {
  Store other = store_of({1});
  other.field(1, "done", &Rec::get_done, &Rec::set_done).set(true);
  history->commit_group();
  EXPECT_EQ(history->undo_count(), 0u);
  EXPECT_FALSE(history->undo());
}

TEST_F(UndoHistoryTest, ChangesOfOneReactiveTurnAreOneStep) {
  // A reader makes the writes ask for a drain; the drain's turn end closes the step.
  auto runs = count_runs([this] { store.track(); });
  qor_reactive::batch([this] {
    store.push(rec(6, "r6"));
    store.field(6, "name", &Rec::get_name, &Rec::set_name).set("six");
    set_done(6, true);
  });
  // One run when the reader is created and one after the batch, whose three writes reach it
  // together.
  EXPECT_EQ(*runs, 2);
  EXPECT_EQ(history->undo_count(), 1u);
  // A step is labelled by the first change of its group, here the push, not by the field writes
  // after it.
  EXPECT_EQ(history->undo_label.get_untracked(), "Push");
  set_done(1, true);
  drain();
  EXPECT_EQ(history->undo_count(), 2u);
  EXPECT_EQ(history->undo_label.get_untracked(), "Done");
  ASSERT_TRUE(history->undo());
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST_F(UndoHistoryTest, TheLabelerNamesTheSteps) {
  // The labeler gets the raw name "done" and replaces the default wording, hence "Undo done" with
  // a small d.
  history->set_labeler(qor::share_fn<std::string(std::string_view)>(
      [](std::string_view name) { return "Undo " + std::string(name); }));
  set_done(1, true);
  history->commit_group();
  EXPECT_EQ(history->undo_label.get_untracked(), "Undo done");
}

TEST_F(UndoHistoryTest, ReleasingTheHistoryStopsRecording) {
  EXPECT_TRUE(ModelRuntime::is_recording());
  history.reset();
  EXPECT_FALSE(ModelRuntime::is_recording());
  EXPECT_FALSE(ModelRuntime::has_change_subscribers());
  set_done(1, true);
  drain();  // the turn-end callback outlives the history and does nothing
}

TEST_F(UndoHistoryTest, ReleasedHistoriesLeaveNoNodesOrCallbacksBehind) {
  // The fixture's history goes first, so the counts taken before and after the loop concern only
  // the histories made in it.
  history.reset();
  qor_reactive::RuntimeInfo before = qor_reactive::runtime_info();
  for (int i = 0; i < 50; ++i) {
    auto extra = UndoHistory::create(10);
    store.register_with_history(*extra);
    set_done(1, i % 2 == 0);
    drain();
    // Shows that the history really recorded in this round; equal counts would prove little if it
    // had stayed idle.
    EXPECT_TRUE(extra->can_undo.get_untracked());
  }
  qor_reactive::RuntimeInfo after = qor_reactive::runtime_info();
  EXPECT_EQ(after.live_nodes, before.live_nodes);
  EXPECT_EQ(after.live_owners, before.live_owners);
  EXPECT_EQ(after.turn_end_persistent, before.turn_end_persistent);
}

TEST_F(UndoHistoryTest, GroupedTypingUndoesAsOneStep) {
  auto name = store.field(1, "name", &Rec::get_name, &Rec::set_name);
  name.set_text_grouped("a");
  name.set_text_grouped("ab");
  history->commit_group();
  // Grouped typing stays open across a commit; only the plain set_text below ends it, making one
  // step from "r1" to "ab" without a stop at "a".
  EXPECT_EQ(history->undo_count(), 0u);
  name.set_text("ab");
  history->commit_group();
  EXPECT_EQ(history->undo_label.get_untracked(), "Name");
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(name.get_untracked(), "r1");
  ASSERT_TRUE(history->redo());
  EXPECT_EQ(name.get_untracked(), "ab");
}

// Typing still open is the step Undo takes back first, offered by its field's name: undo ends it
// through the closer and takes it back whole, and the step before it stays for the next undo.
TEST_F(UndoHistoryTest, OpenTypingIsTheFirstStepUndoTakesBack) {
  auto name = store.field(1, "name", &Rec::get_name, &Rec::set_name);
  // The text of the typing still open, shared with the closer; empty when no typing is open.
  auto typed = std::make_shared<std::optional<std::string>>();
  // The deferred callback does nothing itself; it gives drain a turn to end although no reader
  // here asks for one.
  const auto end_turn = [] {
    (void)qor_reactive::defer_to_turn_end([] {});
    drain();
  };
  set_done(2, true);
  end_turn();
  ASSERT_EQ(history->undo_label.get_untracked(), "Done");

  // Without a closer the history cannot end the typing, so it offers only what it recorded.
  name.set_text_grouped("Kiwi");
  end_turn();
  EXPECT_EQ(history->undo_label.get_untracked(), "Done");

  history->set_pending_edit_closer(qor::share_fn<void()>([name, typed] {
    // The exchange empties the shared text before it is written, so a later call of the closer
    // finds nothing and adds no second step.
    if (std::optional<std::string> text = std::exchange(*typed, std::nullopt)) {
      name.set_text(std::move(*text));
    }
  }));
  *typed = "Kiwi";
  end_turn();
  EXPECT_TRUE(history->can_undo.get_untracked());
  EXPECT_EQ(history->undo_label.get_untracked(), "Name");

  ASSERT_TRUE(history->undo());
  EXPECT_EQ(name.get_untracked(), "r1");
  EXPECT_EQ(history->undo_label.get_untracked(), "Done");
  EXPECT_EQ(history->redo_label.get_untracked(), "Name");
  EXPECT_TRUE(store.field(2, "done", &Rec::get_done, &Rec::set_done).get_untracked());
  ASSERT_TRUE(history->redo());
  EXPECT_EQ(name.get_untracked(), "Kiwi");
  ASSERT_TRUE(history->undo());
  // The first of these undos takes back the name and the second the done flag, after which no step
  // remains.
  ASSERT_TRUE(history->undo());
  EXPECT_FALSE(history->can_undo.get_untracked());
}

}  // namespace
}  // namespace qor_model::test_support::undo_history_test
