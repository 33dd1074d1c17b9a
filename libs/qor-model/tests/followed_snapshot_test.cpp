// Snapshots that copy only the records edited since the last one: every text they give must be
// byte for byte the text of a full copy taken at the same moment, whatever ran in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/followed_snapshot.hpp"
#include "qor_model/store_snapshot.hpp"
#include "qor_model/undo_history.hpp"

namespace qor_model::test_support::followed_snapshot_test {
namespace {

using Entries = std::vector<std::pair<std::uint64_t, std::string>>;

// A text with the (key, JSON) entries handed along with it, or the encoder's error.
struct Encoding {
  bool ok = false;
  std::string text;  // or the error
  Entries entries;
  friend bool operator==(const Encoding&, const Encoding&) = default;
};

template <class Snapshot>
Encoding encoding_of(const Snapshot& snapshot) {
  Encoding out;
  qor::Expected<std::string> text = snapshot.to_json([&](std::uint64_t key, std::string_view json) {
    out.entries.emplace_back(key, std::string(json));
  });
  out.ok = text.ok();
  out.text = text.ok() ? std::move(text.value()) : text.error();
  if (!out.ok) out.entries.clear();  // a refused text hands along no list
  return out;
}

// What a full copy of the store gives now.
Encoding full_encoding(const Store& store) { return encoding_of(StoreSnapshot::of(store)); }

// Random writes of every kind a store takes, in runs of one to a few, now and then of more than
// the edit log keeps.
class RandomWriter {
 public:
  RandomWriter(Store store, std::uint32_t seed) : store_(store), random_(seed) {
    store_.register_with_history(*history_);
  }

  std::size_t pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
  }

  void run(int number) {
    const std::size_t longest = number % 97 == 0 ? 1500 : number % 10 == 0 ? 40 : 4;
    for (std::size_t n = 1 + pick(longest); n > 0; --n) write();
  }

 private:
  enum class Op : std::uint8_t {
    Push,
    Insert,
    Remove,
    Move,
    Field,
    FieldByName,
    Grouped,
    Undo,
    Redo,
    Load,
    Clear,
    PushUnencodable,
    RemoveUnencodable
  };

  void write() {
    const std::vector<std::uint64_t> keys = store_.keys();
    // Weights of each write, in Op's order.
    static const std::vector<int> weights = {20, 16, 16, 12, 14, 6, 6, 4, 3, 1, 1, 1, 4};
    std::discrete_distribution<int> which(weights.begin(), weights.end());
    Op op = static_cast<Op>(which(random_));
    const bool few = keys.size() < 2;
    if (few && op != Op::Load && op != Op::Undo && op != Op::Redo) op = Op::Push;
    const std::uint64_t id = pick(10) == 0 && !keys.empty() ? keys[pick(keys.size())] : next_id_++;
    const std::uint64_t known = keys.empty() ? 0 : keys[pick(keys.size())];
    switch (op) {
      case Op::Push:
        store_.push(rec(id, "pushed " + std::to_string(id)));
        break;
      case Op::Insert:
        store_.insert_record(id, share_value(rec(id, "inserted \"q\"")), pick(keys.size() + 2));
        break;
      case Op::Remove:
        store_.remove(known);
        break;
      case Op::Move:
        store_.move_to(pick(keys.size()), pick(keys.size()));
        break;
      case Op::Field:
        store_.field(known, "name", &Rec::get_name, &Rec::set_name)
            .set("named " + std::to_string(pick(1000)));
        break;
      case Op::FieldByName:
        store_.set_field_by_name(known, "done", share_value(pick(2) == 0));
        break;
      case Op::Grouped:
        store_.field(known, "name", &Rec::get_name, &Rec::set_name)
            .set_text_grouped("typed \xC3\xA9" + std::to_string(pick(100)));
        break;
      case Op::Undo:
        history_->undo();
        break;
      case Op::Redo:
        history_->redo();
        break;
      case Op::Load: {
        std::vector<Rec> records;
        for (std::size_t n = pick(6); n > 0; --n) records.push_back(rec(next_id_++, "loaded"));
        store_.load("load", std::move(records));
        break;
      }
      case Op::Clear:
        store_.load("clear", {});
        break;
      case Op::PushUnencodable: {
        Rec bad = rec(next_id_, "unencodable " + std::to_string(next_id_));
        bad.fail_encode = true;
        unencodable_.insert(next_id_);
        store_.insert_record(next_id_, share_value(bad), pick(keys.size() + 1));
        ++next_id_;
        break;
      }
      case Op::RemoveUnencodable:
        for (std::uint64_t bad : unencodable_) {
          while (store_.remove(bad)) {
          }
        }
        break;
    }
    history_->commit_group();
  }

  Store store_;
  std::shared_ptr<UndoHistory> history_ = UndoHistory::create(50);
  std::mt19937 random_;
  std::uint64_t next_id_ = 1;
  std::set<std::uint64_t> unencodable_;  // kept: an undo may bring one back
};

using FollowedSnapshotTest = ModelTest;

// Thousands of random runs; after each a snapshot is taken and its expected text made from a
// full copy at the same moment. Snapshots are encoded at once, after later runs, twice (a retry),
// or never (a save replaced before it was written): every text encoded equals its full copy's.
TEST_F(FollowedSnapshotTest, EveryTextIsTheFullCopysText) {
  Store store = store_of({1, 2, 3});
  RandomWriter writer(store, 90211);
  SnapshotFollower follower;
  struct Pending {
    FollowedSnapshot snapshot;
    Encoding expected;
  };
  std::deque<Pending> pending;
  std::size_t part_takes = 0;
  std::size_t refused = 0;
  for (int run = 0; run < 4000; ++run) {
    writer.run(run);
    FollowedSnapshot snapshot = follower.take(store);
    if (!snapshot.whole()) ++part_takes;
    pending.push_back({snapshot, full_encoding(store)});
    // Encode some of the waiting snapshots, oldest first, skipping some for good.
    while (!pending.empty() && writer.pick(4) != 0) {
      Pending next = std::move(pending.front());
      pending.pop_front();
      if (writer.pick(6) == 0) continue;
      const Encoding encoded = encoding_of(next.snapshot);
      ASSERT_EQ(encoded, next.expected) << "run " << run;
      if (!encoded.ok) ++refused;
      if (writer.pick(8) == 0) {
        ASSERT_EQ(encoding_of(next.snapshot), next.expected) << "again";
      }
    }
  }
  // The runs reached every path: mostly edits followed, some refused for a record.
  EXPECT_GT(part_takes, 3000U);
  EXPECT_GT(refused, 0U);
}

// A part snapshot copies only the records edited, and a snapshot older than one encoded already
// is refused rather than answered with newer records.
TEST_F(FollowedSnapshotTest, CopiesOnlyTheEditedRecords) {
  Store store = Store::create();
  for (std::uint64_t id = 1; id <= 1000; ++id) store.push(rec(id, "r"));
  SnapshotFollower follower;
  const FollowedSnapshot first = follower.take(store);
  EXPECT_TRUE(first.whole());
  EXPECT_EQ(first.copied(), 1000U);
  EXPECT_EQ(first.size(), 1000U);
  ASSERT_EQ(encoding_of(first), full_encoding(store));

  store.field(500, "name", &Rec::get_name, &Rec::set_name).set("typed");
  store.field(500, "name", &Rec::get_name, &Rec::set_name).set("typed more");
  store.insert_record(2000, share_value(rec(2000, "new")), 0);
  const FollowedSnapshot second = follower.take(store);
  EXPECT_FALSE(second.whole());
  EXPECT_EQ(second.copied(), 2U);
  const Encoding second_text = full_encoding(store);
  ASSERT_EQ(encoding_of(second), second_text);

  store.remove(2000);
  const FollowedSnapshot third = follower.take(store);
  EXPECT_EQ(third.copied(), 0U);
  ASSERT_EQ(encoding_of(third), full_encoding(store));
  EXPECT_FALSE(encoding_of(second).ok) << "older than the text encoded last";

  store.load("load", {rec(7, "loaded")});
  EXPECT_TRUE(follower.take(store).whole()) << "a load";
}

// A snapshot encoded ahead of its text (the list as loaded, before any save) leaves the next text
// to encode only the records edited since; one older than a snapshot encoded already answers
// false and keeps what was encoded, so the next take still follows the edits.
TEST_F(FollowedSnapshotTest, EncodesAheadOfTheNextText) {
  Store store = Store::create();
  for (std::uint64_t id = 1; id <= 100; ++id) store.push(rec(id, "r"));
  SnapshotFollower follower;
  const FollowedSnapshot loaded = follower.take(store);
  EXPECT_TRUE(loaded.encode());
  EXPECT_TRUE(loaded.encode()) << "encoded already";

  store.field(50, "name", &Rec::get_name, &Rec::set_name).set("typed");
  const FollowedSnapshot first = follower.take(store);
  EXPECT_FALSE(first.whole());
  EXPECT_EQ(first.copied(), 1U);
  ASSERT_EQ(encoding_of(first), full_encoding(store));

  const FollowedSnapshot older = follower.take(store);
  store.push(rec(101, "new"));
  const FollowedSnapshot newer = follower.take(store);
  ASSERT_EQ(encoding_of(newer), full_encoding(store));
  EXPECT_FALSE(older.encode()) << "older than the text encoded last";
  store.remove(101);
  const FollowedSnapshot after = follower.take(store);
  EXPECT_FALSE(after.whole()) << "the older snapshot dropped nothing";
  ASSERT_EQ(encoding_of(after), full_encoding(store));
}

// The copies are the snapshot's own: another thread encodes each one while the store's thread
// goes on writing (run under the thread sanitizer too).
// A text is joined in memory touched before it: that of a text given back once used, or, for
// the first text, memory an encode ahead of it made ready with room for a few more records.
TEST_F(FollowedSnapshotTest, JoinsEachTextInMemoryTouchedBeforeIt) {
  Store store = Store::create();
  for (std::uint64_t id = 1; id <= 1000; ++id) store.push(rec(id, "r"));
  SnapshotFollower follower;
  ASSERT_TRUE(follower.take(store).encode());
  std::string first = follower.take(store).to_json([](std::uint64_t, std::string_view) {}).value();
  EXPECT_GE(first.capacity(), first.size() + first.size() / 8);
  const char* memory = first.data();
  follower.give_back(std::move(first));
  store.push(rec(1001, "new"));
  const std::string next =
      follower.take(store).to_json([](std::uint64_t, std::string_view) {}).value();
  EXPECT_EQ(next.data(), memory);
  EXPECT_EQ(next, full_encoding(store).text);
}

TEST_F(FollowedSnapshotTest, EncodesOnAnotherThreadWhileTheStoreChanges) {
  Store store = store_of({1, 2, 3});
  RandomWriter writer(store, 5150);
  SnapshotFollower follower;
  for (int run = 0; run < 300; ++run) {
    const FollowedSnapshot snapshot = follower.take(store);
    const Encoding expected = full_encoding(store);
    Encoding encoded;
    std::thread encoder([&] { encoded = encoding_of(snapshot); });
    writer.run(run);
    encoder.join();
    ASSERT_EQ(encoded, expected) << "run " << run;
  }
}

}  // namespace
}  // namespace qor_model::test_support::followed_snapshot_test
