// The store's edit log: the positions each write reports to a reader that follows the records,
// and a replay of the logged edits over the keys read at the start, which must end at the
// store's keys after any run of writes the log still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/store_edits.hpp"

namespace qor_model::test_support::store_edit_log_test {
namespace {

using Keys = std::vector<std::uint64_t>;

struct Logged {
  StoreEdit edit;
  std::optional<std::uint64_t> record;  // the id of the record handed along
  std::string name;
  friend bool operator==(const Logged&, const Logged&) = default;
};

// Every record read, the log started; answers the sequence the read is as of.
std::uint64_t follow(const Store& store) {
  auto ignore = [](const qor::AnyBox*) {};
  return follow_records(store, RecordVisitor<const qor::AnyBox>::of(ignore));
}

std::optional<std::vector<Logged>> edits_since(const Store& store, std::uint64_t sequence) {
  std::vector<Logged> seen;
  auto visit = [&](const StoreEdit& edit, const qor::AnyBox* record) {
    Logged logged{edit, std::nullopt, {}};
    if (record != nullptr) {
      logged.record = record->get_if<Rec>()->id;
      logged.name = record->get_if<Rec>()->name;
    }
    seen.push_back(logged);
  };
  if (!read_edits_since(store, sequence, EditVisitor::of(visit))) return std::nullopt;
  return seen;
}

using StoreEditLog = ModelTest;

TEST_F(StoreEditLog, EachWriteLogsThePositionsItTouched) {
  using Write = std::function<void(const Store&)>;
  struct Case {
    const char* what;
    Write write;
    std::vector<Logged> logged;
  };
  auto done = [](std::uint64_t id, bool value) {
    return [=](const Store& s) { s.field(id, "done", &Rec::get_done, &Rec::set_done).set(value); };
  };
  const std::vector<Case> cases = {
      {"push",
       [](const Store& s) { s.push(rec(5, "five")); },
       {{{ChangeKind::Insert, 4}, 5, "five"}}},
      {"remove", [](const Store& s) { s.remove(2); }, {{{ChangeKind::Remove, 1}, {}, {}}}},
      {"move", [](const Store& s) { s.move_to(0, 3); }, {{{ChangeKind::Move, 0, 3}, {}, {}}}},
      {"insert",
       [](const Store& s) { s.insert_record(9, share_value(rec(9, "nine")), 1); },
       {{{ChangeKind::Insert, 1}, 9, "nine"}}},
      {"insert past the end",
       [](const Store& s) { s.insert_record(9, share_value(rec(9, "nine")), 99); },
       {{{ChangeKind::Insert, 4}, 9, "nine"}}},
      {"field", done(3, true), {{{ChangeKind::Field, 2}, 3, "r3"}}},
      {"field by name",
       [](const Store& s) { s.set_field_by_name(4, "name", share_value(std::string("four"))); },
       {{{ChangeKind::Field, 3}, 4, "four"}}},
      {"grouped text, reported to nobody",
       [](const Store& s) {
         s.field(1, "name", &Rec::get_name, &Rec::set_name).set_text_grouped("typed");
       },
       {{{ChangeKind::Field, 0}, 1, "typed"}}},
      // The record comes as it is when the log is read, not as it was written.
      {"two writes to one record",
       [](const Store& s) {
         s.field(2, "name", &Rec::get_name, &Rec::set_name).set("first");
         s.field(2, "name", &Rec::get_name, &Rec::set_name).set("second");
       },
       {{{ChangeKind::Field, 1}, 2, "second"}, {{ChangeKind::Field, 1}, 2, "second"}}},
      // A record inserted and removed again: it comes as nothing.
      {"insert then remove",
       [](const Store& s) {
         s.insert_record(9, share_value(rec(9, "nine")), 0);
         s.move_to(0, 2);
         s.remove(9);
       },
       {{{ChangeKind::Insert, 0}, {}, {}},
        {{ChangeKind::Move, 0, 2}, {}, {}},
        {{ChangeKind::Remove, 2}, {}, {}}}},
      {"refusals",
       [](const Store& s) {
         s.remove(77);
         s.move_to(1, 1);
         s.move_to(0, 4);
         s.field(77, "done", &Rec::get_done, &Rec::set_done).set(true);
         s.set_field_by_name(1, "name", share_value(true));
         s.set_field_by_name(77, "done", share_value(true));
       },
       {}},
  };
  for (const Case& c : cases) {
    Store store = store_of({1, 2, 3, 4});
    const std::uint64_t start = follow(store);
    c.write(store);
    EXPECT_EQ(edits_since(store, start), c.logged) << c.what;
    // Read again from where the first read ended: nothing new.
    EXPECT_EQ(edits_since(store, edit_sequence(store)), std::vector<Logged>{}) << c.what;
  }
}

TEST_F(StoreEditLog, ARunTheLogNoLongerHoldsIsRefused) {
  Store store = store_of({1, 2, 3});
  // Before any reader follows the store, nothing is kept.
  const std::uint64_t unfollowed = edit_sequence(store);
  store.push(rec(4));
  EXPECT_EQ(edits_since(store, unfollowed), std::nullopt);

  std::uint64_t start = follow(store);
  store.load("load", {rec(7)});
  store.push(rec(8));
  EXPECT_EQ(edits_since(store, start), std::nullopt) << "a load in between";
  const std::uint64_t after_load = edit_sequence(store) - 1;
  EXPECT_EQ(edits_since(store, after_load)->size(), 1U) << "the edits after the load";

  start = follow(store);
  constexpr std::size_t kMany = 1024;  // what the log keeps
  for (std::size_t i = 0; i < kMany; ++i) {
    store.field(7, "done", &Rec::get_done, &Rec::set_done).set(i % 2 == 0);
  }
  EXPECT_EQ(edits_since(store, start)->size(), kMany);
  store.push(rec(9));
  EXPECT_EQ(edits_since(store, start), std::nullopt);
  EXPECT_EQ(edits_since(store, start + 1)->size(), kMany);
  EXPECT_EQ(edits_since(store, edit_sequence(store) + 1), std::nullopt) << "a sequence to come";
}

// Random writes of every kind, with keys shared now and then, in runs of one to a few dozen:
// after each run the logged edits, replayed over the keys the reader had, give the store's keys.
// The replay takes each key from the record handed along with an insert or a field write, so a
// wrong position or record shows as a wrong key.
TEST_F(StoreEditLog, ReplayingTheLogGivesTheStoresKeys) {
  enum class Op : std::uint8_t { Push, Insert, Remove, Move, Field, FieldByName };
  std::mt19937 random(4712);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  Store store = store_of({1, 2, 3});
  Keys replayed = store.keys();
  std::uint64_t sequence = follow(store);
  std::uint64_t next_id = 4;
  for (int run = 0; run < 3000; ++run) {
    for (std::size_t n = 1 + pick(run % 10 == 0 ? 40 : 4); n > 0; --n) {
      const Keys keys = store.keys();
      const std::size_t roll = pick(100);
      Op op = roll < 25   ? Op::Push
              : roll < 45 ? Op::Insert
              : roll < 65 ? Op::Remove
              : roll < 80 ? Op::Move
              : roll < 95 ? Op::Field
                          : Op::FieldByName;
      if (keys.size() < 2) op = Op::Push;
      const std::uint64_t id = pick(10) == 0 && !keys.empty() ? keys[pick(keys.size())] : next_id++;
      const std::uint64_t known = keys.empty() ? 0 : keys[pick(keys.size())];
      switch (op) {
        case Op::Push:
          store.push(rec(id, "pushed"));
          break;
        case Op::Insert:
          store.insert_record(id, share_value(rec(id, "inserted")), pick(keys.size() + 2));
          break;
        case Op::Remove:
          store.remove(known);
          break;
        case Op::Move:
          store.move_to(pick(keys.size()), pick(keys.size()));
          break;
        case Op::Field:
          store.field(known, "name", &Rec::get_name, &Rec::set_name).set("named");
          break;
        case Op::FieldByName:
          store.set_field_by_name(known, "done", share_value(true));
          break;
      }
    }
    auto replay = [&](const StoreEdit& edit, const qor::AnyBox* record) {
      const std::uint64_t id = record != nullptr ? record->get_if<Rec>()->id : 0;
      switch (edit.kind) {
        case ChangeKind::Insert:
          ASSERT_LE(edit.position, replayed.size());
          replayed.insert(replayed.begin() + static_cast<std::ptrdiff_t>(edit.position), id);
          break;
        case ChangeKind::Remove:
          ASSERT_LT(edit.position, replayed.size());
          replayed.erase(replayed.begin() + static_cast<std::ptrdiff_t>(edit.position));
          break;
        case ChangeKind::Move: {
          ASSERT_LT(edit.position, replayed.size());
          ASSERT_LT(edit.to, replayed.size());
          const std::uint64_t moved = replayed[edit.position];
          replayed.erase(replayed.begin() + static_cast<std::ptrdiff_t>(edit.position));
          replayed.insert(replayed.begin() + static_cast<std::ptrdiff_t>(edit.to), moved);
          break;
        }
        case ChangeKind::Field:
          // A record removed later in the run comes as nothing, or as the one that took its
          // place; the replay removes that entry later either way.
          ASSERT_LT(edit.position, replayed.size());
          if (record != nullptr) replayed[edit.position] = id;
          break;
      }
    };
    const std::optional<std::uint64_t> reached =
        read_edits_since(store, sequence, EditVisitor::of(replay));
    ASSERT_TRUE(reached.has_value()) << "run " << run;
    ASSERT_EQ(*reached, edit_sequence(store));
    sequence = *reached;
    ASSERT_EQ(replayed, store.keys()) << "run " << run;
  }
}

}  // namespace
}  // namespace qor_model::test_support::store_edit_log_test
