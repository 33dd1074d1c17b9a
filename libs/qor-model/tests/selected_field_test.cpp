#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/selected_field.hpp"
#include "qor_model/undo_history.hpp"

namespace qor_model::test_support::selected_field_test {
namespace {

using SelectedFieldTest = ModelTest;

FieldHandle<Rec, std::string> name_of(const Store& store, std::uint64_t key) {
  return store.field(key, "name", &Rec::get_name, &Rec::set_name);
}
FieldHandle<Rec, bool> done_of(const Store& store, std::uint64_t key) {
  return store.field(key, "done", &Rec::get_done, &Rec::set_done);
}

// A history of the store's edits from now on (its filling is no step).
std::shared_ptr<UndoHistory> empty_history_of(const Store& store) {
  auto history = UndoHistory::create(100);
  store.register_with_history(*history);
  history->commit_group();
  history->clear();
  return history;
}

// The record a change names, and its text before and after.
struct TextChange {
  std::uint64_t record = 0;
  std::string before;
  std::string after;
  friend bool operator==(const TextChange&, const TextChange&) = default;
};
std::vector<TextChange> text_changes(const Changes& changes) {
  std::vector<TextChange> out;
  for (const ModelChange& change : *changes) {
    const std::string* before = value_of<std::string>(change.before);
    const std::string* after = value_of<std::string>(change.after);
    out.push_back({change.path.at(1), before ? *before : "?", after ? *after : "?"});
  }
  return out;
}

TEST_F(SelectedFieldTest, ReadsAndWritesTheRecordItsSignalNamesAndTracksBoth) {
  Store store = store_of({1, 2});
  const auto id = qor_reactive::Signal<std::uint64_t>::create(1);
  const SelectedField<Rec, std::string> name(&name_of, store, id);
  const SelectedField<Rec, bool> done(&done_of, store, id);
  auto seen = std::make_shared<std::vector<std::string>>();
  count_runs([name, seen] { seen->push_back(name.get()); });

  id.set(2);
  drain();
  done.set(true);
  name_of(store, 2).set("two");
  drain();
  // The record left behind is no longer followed.
  name_of(store, 1).set("one");
  drain();
  EXPECT_EQ(*seen, (std::vector<std::string>{"r1", "r2", "two"}));
  EXPECT_TRUE(done_of(store, 2).get_untracked());
  EXPECT_FALSE(done_of(store, 1).get_untracked());
  EXPECT_EQ(name.get_untracked(), "two");
}

// Typing on one record, then on another after the signal moved: each run is one change of the
// record it began on, whenever its commit comes.
TEST_F(SelectedFieldTest, ARunOfTypingStaysWithTheRecordItBeganOn) {
  Store store = store_of({1, 2});
  const std::shared_ptr<UndoHistory> history = empty_history_of(store);
  const auto id = qor_reactive::Signal<std::uint64_t>::create(1);
  const SelectedField<Rec, std::string> name(&name_of, store, id);
  auto changes = record_changes();

  // Committed after the move: still the first record's.
  name.set_text_grouped("r1x");
  id.set(2);
  name.set_text("r1x");
  history->commit_group();
  EXPECT_EQ(text_changes(changes), (std::vector<TextChange>{{1, "r1", "r1x"}}));
  EXPECT_EQ(name_of(store, 2).get_untracked(), "r2");

  // Left open by the move: the first keystroke on the next record closes it as its own change.
  name.set_text_grouped("r2y");
  id.set(1);
  name.set_text_grouped("r1xz");
  history->commit_group();
  EXPECT_EQ(text_changes(changes), (std::vector<TextChange>{{1, "r1", "r1x"}, {2, "r2", "r2y"}}));
  name.set_text("r1xz");
  history->commit_group();
  EXPECT_EQ(text_changes(changes),
            (std::vector<TextChange>{{1, "r1", "r1x"}, {2, "r2", "r2y"}, {1, "r1x", "r1xz"}}));
  EXPECT_EQ(names(store), (std::vector<std::string>{"r1xz", "r2y"}));

  // Undo takes the runs back one record at a time.
  const std::vector<std::vector<std::string>> undone{{"r1x", "r2y"}, {"r1x", "r2"}, {"r1", "r2"}};
  for (const std::vector<std::string>& shown : undone) {
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(names(store), shown);
  }
}

// Typing still open when another edit comes is ended first, as a step of its own: undo takes the
// later edit back first, then the typing.
TEST_F(SelectedFieldTest, OpenTypingIsEndedAsItsOwnStepBeforeAnotherEdit) {
  struct Edit {
    std::string_view name;
    void (*make)(const Store&);
    // Whether the store is as it was before the edit (the typing aside).
    bool (*undone)(const Store&);
  };
  const std::vector<Edit> edits = {
      {"another field of the record", [](const Store& s) { done_of(s, 1).set(true); },
       [](const Store& s) { return !done_of(s, 1).get_untracked(); }},
      {"another record's name", [](const Store& s) { name_of(s, 2).set("other"); },
       [](const Store& s) { return name_of(s, 2).get_untracked() == "r2"; }},
      {"another record removed", [](const Store& s) { s.remove(2); },
       [](const Store& s) { return s.contains(2); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Store store = store_of({1, 2});
    const std::shared_ptr<UndoHistory> history = empty_history_of(store);
    const auto id = qor_reactive::Signal<std::uint64_t>::create(1);
    const SelectedField<Rec, std::string> name(&name_of, store, id);
    // What a text input does: it ends its own open typing when asked.
    auto typed = std::make_shared<std::optional<std::string>>();
    history->set_pending_edit_closer(qor::share_fn<void()>([name, typed] {
      if (std::optional<std::string> text = std::exchange(*typed, std::nullopt)) {
        name.set_text(*text);
      }
    }));
    name.set_text_grouped("r1 three");
    *typed = "r1 three";
    edit.make(store);
    history->commit_group();
    EXPECT_EQ(history->undo_count(), 2u);

    ASSERT_TRUE(history->undo());
    EXPECT_TRUE(edit.undone(store));
    EXPECT_EQ(name_of(store, 1).get_untracked(), "r1 three");
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(name_of(store, 1).get_untracked(), "r1");
    EXPECT_FALSE(history->undo());
  }
}

}  // namespace
}  // namespace qor_model::test_support::selected_field_test
