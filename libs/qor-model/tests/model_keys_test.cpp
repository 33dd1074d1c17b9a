/*
 * Checks how keys are made, shared, released and notified. The first tests cover the parts a key
 * is built from: field names, interned text and plain numbers. The fixture tests then set up
 * effects as readers of a field, record, list or store, change the store, drain, and compare run
 * counts to show which readers a change reaches. Several also follow the life of a record key,
 * which goes once its last reader is disposed or moves to another record.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/model_key.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_model::test_support::model_keys_test {
namespace {

TEST(FieldPart, MatchesTheKnownFieldNames) {
  // The constants pin the mapping from name to part, so changing how field_part computes it fails
  // here. The static_assert also requires that it can be evaluated at compile time.
  EXPECT_EQ(field_part("name"), 0x55C7BBBA8E631B86ULL);
  EXPECT_EQ(field_part("done"), 0xCF1C9B6761FD6E91ULL);
  EXPECT_EQ(field_part("kind"), 0x03C64BD721673243ULL);
  EXPECT_EQ(field_part("tint"), 0xEE952BEF2E958A4CULL);
  static_assert(field_part("") == 0xcbf29ce484222325ULL);
}

TEST(KeyInterner, SameTextGivesSamePartInAnyForm) {
  std::uint64_t a = KeyPart::intern(KeyPart::static_text("alpha-key"));
  std::uint64_t b = KeyPart::intern(KeyPart::owned_text("alpha-key"));
  std::uint64_t c =
      KeyPart::intern(KeyPart::shared_text(std::make_shared<const std::string>("alpha-key")));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Text parts start at kTextPartBase, while a number is its own part, so 42 stays 42 and small
  // numeric ids cannot collide with text.
  EXPECT_GE(a, kTextPartBase);
  EXPECT_NE(KeyPart::intern(KeyPart::owned_text("beta-key")), a);
  EXPECT_EQ(KeyPart::intern(KeyPart::number(42)), 42u);
}

TEST(KeyInterner, StaticTextIsCopiedNotKeptByReference) {
  std::string text = "transient-key-1";
  std::uint64_t part = KeyPart::intern(KeyPart::static_text(text));
  text.assign("transient-key-2");  // same length: the old view would now read the new text
  EXPECT_EQ(KeyPart::intern(KeyPart::owned_text("transient-key-1")), part);
  EXPECT_NE(KeyPart::intern(KeyPart::owned_text("transient-key-2")), part);
}

TEST(KeyInterner, TwoThreadsInterningOneTextGetOnePart) {
  for (int round = 0; round < 20; ++round) {
    std::string text = "threaded-" + std::to_string(round);
    std::atomic<bool> go{false};
    std::uint64_t parts[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Each thread spins until the flag is set, so the four calls for a new text overlap as
        // closely as possible. Each writes its own array element, and the joins come before the
        // reads.
        while (!go.load()) {
        }
        parts[t] = KeyInterner::intern_owned(text);
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < 4; ++t) EXPECT_EQ(parts[t], parts[0]);
  }
}

using ModelKeys = ModelTest;

TEST_F(ModelKeys, FieldReaderRerunsOnlyForItsOwnField) {
  Store store = store_of({5, 6});
  auto name5 = store.field(5, "name", &Rec::get_name, &Rec::set_name);
  auto runs = count_runs([name5] { name5.get(); });
  ASSERT_EQ(*runs, 1);

  struct Case {
    const char* what;
    std::function<void()> change;
    int expected_runs;
  };
  // The expected counts are running totals, starting from the effect's first run, and the cases
  // build on each other: the move to index 2 is valid because the case before it pushed a third
  // record.
  std::vector<Case> cases = {
      {"another field of record 5",
       [&] { store.field(5, "done", &Rec::get_done, &Rec::set_done).set(true); }, 1},
      {"the same field of another record",
       [&] { store.field(6, "name", &Rec::get_name, &Rec::set_name).set("x"); }, 1},
      {"the list", [&] { store.push(rec(7)); }, 1},
      {"a move", [&] { store.move_to(0, 2); }, 1},
      {"the field itself", [&] { name5.set("renamed"); }, 2},
  };
  for (const Case& c : cases) {
    c.change();
    drain();
    EXPECT_EQ(*runs, c.expected_runs) << c.what;
  }
}

TEST_F(ModelKeys, RecordListAndStoreReadersSeeTheirChanges) {
  Store store = store_of({5, 6});
  // A reader of record 5 itself.
  auto record5_runs = count_runs([store] { ModelRuntime::track({store.store_key, 5}); });
  auto list_runs = count_runs([store] { store.keys(); });
  auto store_runs = count_runs([store] { store.track(); });

  // A field write reaches readers of the record and of the store but not of the list, since the
  // keys and their order stay the same.
  store.field(5, "done", &Rec::get_done, &Rec::set_done).set(true);
  drain();
  EXPECT_EQ(*record5_runs, 2);
  EXPECT_EQ(*list_runs, 1);
  EXPECT_EQ(*store_runs, 2);

  // A move changes the list order, so the list reader now runs too, along with the readers of the
  // moved record and the store.
  store.move_to(0, 1);
  drain();
  EXPECT_EQ(*record5_runs, 3);
  EXPECT_EQ(*list_runs, 2);
  EXPECT_EQ(*store_runs, 3);

  // A load is reported to the store's reader; the record and list readers keep their counts.
  store.load("load", {rec(1)});
  drain();
  EXPECT_EQ(*record5_runs, 3);
  EXPECT_EQ(*list_runs, 2);
  EXPECT_EQ(*store_runs, 4);
}

TEST_F(ModelKeys, DisposingTheLastReaderFreesTheRecordSlot) {
  Store store = store_of({5});
  qor_reactive::OwnerKey scope = qor_reactive::create_child_owner();
  auto name5 = store.field(5, "name", &Rec::get_name, &Rec::set_name);
  // The effect is created under the child owner, so disposing that owner removes the sole reader
  // of record 5.
  qor_reactive::with_owner(scope, [&] { count_runs([name5] { name5.get(); }); });
  ModelKey before = name5.cached_record_key;
  ASSERT_TRUE(ModelRuntime::key_alive(before));

  qor_reactive::dispose_owner(scope);
  EXPECT_FALSE(ModelRuntime::key_alive(before));
  EXPECT_EQ(ModelRuntime::key_parts(before), KeySpec{});

  // The slot is reused under the next generation. The index matches the old key, and the
  // generation is what tells the stale key from the new one.
  ModelKey again = store.record_key(5);
  EXPECT_EQ(again.index, before.index);
  EXPECT_EQ(again.generation, before.generation + 1);
  // The handle made before still reads and re-subscribes through its spec.
  auto runs = count_runs([name5] { name5.get(); });
  name5.set("after");
  drain();
  EXPECT_EQ(*runs, 2);
}

TEST_F(ModelKeys, ReleaseFreesAnUnusedRecordKeyButNeverAPinnedOne) {
  Store store = store_of({5});
  ModelKey key = store.record_key(5);
  // No effect reads this key, so the release frees it at once. The store's own key is pinned and
  // survives the same call, still found under the root by its store id.
  ModelRuntime::release_key(key);
  EXPECT_FALSE(ModelRuntime::key_alive(key));  // nothing needed it
  ModelKey pinned = store.store_key;
  ModelRuntime::release_key(pinned);
  EXPECT_TRUE(ModelRuntime::key_alive(pinned));
  KeyLookup found = ModelRuntime::lookup_key({kRootKey, store.store_id});
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.key, pinned);
}

TEST_F(ModelKeys, NotifyFieldsFallsBackToTheRecordSpecWhenNeverInterned) {
  Store store = store_of({});
  // Readers of record 9 (not interned: a reader of its spec under the store key).
  auto record_runs = count_runs([store] { ModelRuntime::track({store.store_key, 9}); });
  auto changes = record_changes();
  // The path is given as raw parts for a record the store does not hold. The reader of the
  // record's spec must run all the same, and the reported change carries the path with no earlier
  // value.
  ModelRuntime::notify_fields({store.store_id, 9, field_part("name")}, "name", ChangeKind::Field);
  drain();
  EXPECT_EQ(*record_runs, 2);
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ((*changes)[0].path,
            (std::vector<std::uint64_t>{store.store_id, 9, field_part("name")}));
  EXPECT_FALSE((*changes)[0].before);
}

TEST_F(ModelKeys, TrackOutsideAComputationDoesNothing) {
  Store store = store_of({5});
  ModelRuntime::track({store.store_key, 5});
  // Neither call may leave a reader behind: the first runs outside any effect, the second inside
  // untracked. If one did, the release below would not free the key.
  qor_reactive::untracked([&] { ModelRuntime::track({store.store_key, 5}); });
  ModelKey key = store.record_key(5);
  ModelRuntime::release_key(key);
  EXPECT_FALSE(ModelRuntime::key_alive(key));
}

// Rows rebound in one drain round, as a list rebinds its realised cells: each row follows the
// record it shows now and no other, a record no row reads any more lets its key go, and
// rebinding over and over leaves nothing behind.
TEST_F(ModelKeys, RowsBoundToOtherRecordsFollowOnlyTheirOwnRecords) {
  Store store = store_of({1, 2, 3, 4});
  struct Row {
    qor_reactive::Signal<std::uint64_t> id;
    std::shared_ptr<std::vector<std::string>> seen;
  };
  std::vector<Row> rows;
  for (std::uint64_t id : {1, 2}) {
    Row row{qor_reactive::Signal<std::uint64_t>::create(id),
            std::make_shared<std::vector<std::string>>()};
    // The handle reads the id signal and then that record's name, so the effect reruns when either
    // changes.
    auto name = store.row_field(row.id, "name", &Rec::get_name, &Rec::set_name);
    count_runs([name, seen = row.seen] { seen->push_back(name.get()); });
    rows.push_back(row);
  }
  struct Case {
    const char* what;
    std::uint64_t first;
    std::uint64_t second;
  };
  const std::vector<Case> cases = {
      {"both to records nobody read", 3, 4},
      {"swapped", 4, 3},
      {"one back to a record read before", 1, 3},
      {"both to one record", 2, 2},
      {"one kept, one moved", 2, 4},
  };
  // Gives each write a new name, so a row that missed its rerun cannot pass by still showing an
  // equal older one.
  int serial = 0;
  const auto shown = [&](std::uint64_t record) {
    return rows[0].id.get_untracked() == record || rows[1].id.get_untracked() == record;
  };
  for (const Case& c : cases) {
    // Taken before the ids change, because the key check below concerns records shown under the
    // previous case. Record 1 sits at index 0.
    std::vector<bool> shown_before;
    for (std::uint64_t record : {1, 2, 3, 4}) shown_before.push_back(shown(record));
    // Both ids change in one batch. Set one at a time, the swap from 3, 4 to 4, 3 would pass
    // through 4, 4.
    qor_reactive::batch([&] {
      rows[0].id.set(c.first);
      rows[1].id.set(c.second);
    });
    // A record shown before keeps its key only while a row still reads it.
    for (std::uint64_t record : {1, 2, 3, 4}) {
      if (!shown_before[record - 1]) continue;
      EXPECT_EQ(ModelRuntime::lookup_key({store.store_key, record}).found, shown(record))
          << c.what << ": record " << record;
    }
    for (std::uint64_t record : {1, 2, 3, 4}) {
      const std::string name = "n" + std::to_string(++serial);
      const std::vector<std::size_t> before = {rows[0].seen->size(), rows[1].seen->size()};
      // Written by name: a field handle would keep the record's key interned itself.
      ASSERT_TRUE(store.set_field_by_name(record, "name", share_value(name)));
      drain();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool shows = rows[i].id.get_untracked() == record;
        // A row gains one entry when it shows the written record and none otherwise; with both
        // rows on record 2, a write to it adds one to each.
        EXPECT_EQ(rows[i].seen->size(), before[i] + (shows ? 1 : 0))
            << c.what << ": row " << i << ", record " << record;
        if (shows) {
          EXPECT_EQ(rows[i].seen->back(), name) << c.what << ": row " << i;
        }
      }
    }
  }

  // The baseline is taken with the rows on records 2 and 4, where the last case left them.
  const qor_reactive::RuntimeInfo before = qor_reactive::runtime_info();
  for (std::uint64_t round = 0; round < 50; ++round) {
    qor_reactive::batch([&] {
      // The ids cycle through 1 to 4 and stay two apart: round 0 gives 1 and 3, round 1 gives 2
      // and 4, round 2 gives 3 and 1.
      rows[0].id.set(1 + round % 4);
      rows[1].id.set(1 + (round + 2) % 4);
    });
  }
  // Puts the rows back on 2 and 4 whatever the loop length, so both counts describe the same
  // bindings and a difference means a leftover node or owner.
  qor_reactive::batch([&] {
    rows[0].id.set(2);
    rows[1].id.set(4);
  });
  const qor_reactive::RuntimeInfo after = qor_reactive::runtime_info();
  EXPECT_EQ(after.live_nodes, before.live_nodes);
  EXPECT_EQ(after.live_owners, before.live_owners);
}

}  // namespace
}  // namespace qor_model::test_support::model_keys_test
