/*
 * Exercises ModelStore through its typed calls and through the erased StoreHandle: id assignment,
 * JSON output, duplicate and missing keys, row fields, and what a panic leaves behind. Tests edit
 * a store and read it back directly; those with effects have to drain after a write before looking
 * at what the effect saw. Panics split two ways: one thrown inside a record's setter poisons the
 * store for later calls, while a refused record type leaves it usable.
 */
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model_fixture.hpp"

namespace qor_model::test_support::model_store_test {
namespace {

using ModelStoreTest = ModelTest;

constexpr std::uint64_t kTop = std::numeric_limits<std::int64_t>::max();  // 2^63 - 1
// One above kTop. Keys from here up do not count towards the next id.
constexpr std::uint64_t kTextBase = std::uint64_t{1} << 63;

TEST_F(ModelStoreTest, NextIdTakesOneAboveTheLargestOrTheFirstFreeId) {
  struct Case {
    std::vector<std::uint64_t> keys;
    std::uint64_t expected;
  };
  // Normally the answer is the largest counted key plus one, so 3 and 7 give 8. With kTop present
  // there is no room above, and the lowest free id from 1 is taken: 1, 2, 3 and kTop give 4. A
  // store holding just kTextBase answers 1, as an empty one does.
  const std::vector<Case> cases = {
      {{}, 1},
      {{3, 7}, 8},
      {{0}, 1},
      {{kTextBase}, 1},
      {{1, kTop}, 2},
      {{1, 2, 3, kTop}, 4},
      // Repeated keys do not hide a taken id.
      {{1, 1, 2, kTop}, 3},
      {{2, 2, 1, 1, kTop, kTop}, 3},
      {{5, 5}, 6},
  };
  for (const Case& c : cases) {
    Store store = store_of(c.keys);
    EXPECT_EQ(store.next_id(), c.expected) << ::testing::PrintToString(c.keys);
  }
}

// The largest id is followed as records come and go: the id after a removal of the largest, of a
// shared largest, or of another record is still one above the largest left.
TEST_F(ModelStoreTest, NextIdFollowsPushesAndRemovals) {
  enum class Op : std::uint8_t { Push, Remove };
  struct Step {
    Op op;
    std::uint64_t key;
    std::uint64_t expected;
  };
  // All steps act on one store. Key 6 is pushed twice, so the first removal still leaves a 6 and
  // the answer stays 7; the second drops it to 6. Pushing kTop beside 5 switches to the first free
  // id, 1, and removing it returns to 6.
  const std::vector<Step> steps = {
      {Op::Push, 4, 5},    {Op::Push, 9, 10},   {Op::Remove, 9, 5},  {Op::Push, 5, 6},
      {Op::Remove, 4, 6},  {Op::Push, 6, 7},    {Op::Push, 6, 7},    {Op::Remove, 6, 7},
      {Op::Remove, 6, 6},  {Op::Push, kTop, 1}, {Op::Remove, kTop, 6}, {Op::Remove, 5, 1},
  };
  Store store = Store::create();
  for (const Step& step : steps) {
    if (step.op == Op::Push) {
      store.push(rec(step.key));
    } else {
      ASSERT_TRUE(store.remove(step.key)) << step.key;
    }
    EXPECT_EQ(store.next_id(), step.expected)
        << (step.op == Op::Push ? "push " : "remove ") << step.key;
  }
  // A load replaces the records, so the largest id has to come from the new ones: 2 and 3 give 4.
  store.load("records", {rec(2), rec(3)});
  EXPECT_EQ(store.next_id(), 4u) << "after a load";
}

TEST_F(ModelStoreTest, EmptyStoreReadsAsEmpty) {
  Store store = Store::create();
  EXPECT_TRUE(store.keys().empty());
  EXPECT_EQ(store.to_json().value(), "[]");
  EXPECT_EQ(store.next_id(), 1u);
}

TEST_F(ModelStoreTest, StoreIdsAreUniqueAndIncreasing) {
  Store a = Store::create();
  Store b = Store::create();
  EXPECT_GT(b.store_id, a.store_id);
}

TEST_F(ModelStoreTest, ToJsonWritesRecordsInListOrderCompactly) {
  Store store = store_of({2, 1});
  EXPECT_EQ(store.to_json().value(),
            R"([{"id":2,"name":"r2","done":false},{"id":1,"name":"r1","done":false}])");
}

TEST_F(ModelStoreTest, ToJsonReturnsTheEncodersError) {
  Store store = store_of({1});
  Rec bad = rec(2, "bad");
  // The first record encodes, yet one failing record makes the whole result an error, with the
  // encoder's text passed on unchanged.
  bad.fail_encode = true;
  store.push(bad);
  auto json = store.to_json();
  ASSERT_FALSE(json.ok());
  EXPECT_EQ(json.error(), "cannot encode record bad");
}

TEST_F(ModelStoreTest, DuplicateKeysAreKeptAndKeyedReadsReachTheLater) {
  Store store = Store::create();
  store.push(rec(4, "first"));
  store.push(rec(4, "second"));
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{4, 4}));
  EXPECT_EQ(store.to_json().value(),
            R"([{"id":4,"name":"first","done":false},{"id":4,"name":"second","done":false}])");
  // Both records stay in the list and in the JSON, but a read by key 4 reaches the later one.
  EXPECT_EQ(store.field(4, "name", &Rec::get_name, &Rec::set_name).get_untracked(), "second");
}

TEST_F(ModelStoreTest, MissingRecordReadsDefaultsAndAPushDoesNotReachTheField) {
  Store store = Store::create();
  auto name = store.field(9, "name", &Rec::get_name, &Rec::set_name);
  auto done = store.field(9, "done", &Rec::get_done, &Rec::set_done);
  auto kind = store.field(9, "kind", &Rec::get_kind, &Rec::set_kind);
  auto seen = std::make_shared<std::vector<std::string>>();
  // With no record 9, the getters yield a default Rec's values: false, Note and an empty name.
  count_runs([=] {
    EXPECT_FALSE(done.get());
    EXPECT_EQ(kind.get(), Kind::Note);
    seen->push_back(name.get());
  });
  // The push does not rerun the effect, so "now" is not seen. The handle's own write does, and it
  // lands in the pushed record.
  store.push(rec(9, "now"));
  drain();
  EXPECT_EQ(*seen, (std::vector<std::string>{""}));
  name.set("later");
  drain();
  EXPECT_EQ(*seen, (std::vector<std::string>{"", "later"}));
}

TEST_F(ModelStoreTest, HighKeysAreStoredAndWrittenLikeOthers) {
  Store store = store_of({kTextBase + 3});
  auto name = store.field(kTextBase + 3, "name", &Rec::get_name, &Rec::set_name);
  name.set("high");
  EXPECT_EQ(name.get_untracked(), "high");
  EXPECT_EQ(store.next_id(), 1u);
}

TEST_F(ModelStoreTest, RowFieldFollowsTheRowIdAndThatRecordsField) {
  Store store = store_of({1, 2});
  auto id = qor_reactive::Signal<std::uint64_t>::create(1);
  auto row = store.row_field(id, "name", &Rec::get_name, &Rec::set_name);
  auto seen = std::make_shared<std::vector<std::string>>();
  count_runs([row, seen] { seen->push_back(row.get()); });
  // The row still shows record 1, so this write adds nothing to seen. Switching the id then reads
  // "two", the write to done is ignored, and the last name write gives "deux".
  store.field(2, "name", &Rec::get_name, &Rec::set_name).set("two");
  drain();
  id.set(2);
  drain();
  store.field(2, "done", &Rec::get_done, &Rec::set_done).set(true);
  drain();
  store.field(2, "name", &Rec::get_name, &Rec::set_name).set("deux");
  drain();
  EXPECT_EQ(*seen, (std::vector<std::string>{"r1", "two", "deux"}));
}

TEST_F(ModelStoreTest, APanickingSetterPoisonsTheStore) {
  Store store = store_of({1});
  // The handle pairs a working getter with a setter that panics, so the panic is thrown in the
  // middle of the store's write.
  auto broken = store.field(1, "name", &Rec::get_name, &Rec::explode);
  EXPECT_THROW(broken.set("x"), qor::Panic);
  auto name = store.field(1, "name", &Rec::get_name, &Rec::set_name);
  try {
    name.get_untracked();
    FAIL() << "expected a panic";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "store poisoned");
  }
  // Poisoning covers the whole store and not just the field: pushing another record and listing
  // the keys panic too.
  EXPECT_THROW(store.push(rec(2)), qor::Panic);
  EXPECT_THROW(store.keys(), qor::Panic);
}

TEST_F(ModelStoreTest, APanickingDynamicWritePoisonsTheStore) {
  Store store = store_of({1});
  // Rec::set_field panics on this name before it looks at the value, so the type passed here does
  // not matter.
  EXPECT_THROW(store.set_field_by_name(1, "boom", share_value(true)), qor::Panic);
  EXPECT_THROW(store.to_json(), qor::Panic);
}

TEST_F(ModelStoreTest, ErasedEntryPointsRefuseRecordsOfAnotherType) {
  Store store = store_of({1});
  // Through StoreHandle records arrive as AnyBox, so their type can be checked only at run time.
  const StoreHandle& erased = store;
  const std::string rec_name(qor::type_id<Rec>()->name);
  struct Case {
    const char* op;
    std::function<void()> call;
    std::string text;
  };
  std::vector<Case> cases = {
      {"push", [&] { erased.push(qor::AnyBox::make<std::string>("not a record")); },
       "qor-model: StoreHandle::push got a record of type " +
           std::string(qor::type_id<std::string>()->name) + " for a store of " + rec_name},
      {"push empty", [&] { erased.push(qor::AnyBox()); },
       "qor-model: StoreHandle::push got a record of type no value for a store of " + rec_name},
      {"load",
       [&] {
         std::vector<qor::AnyBox> records;
         // A valid record comes first, so the check on the keys below also shows that a refused
         // load keeps none of its records.
         records.push_back(qor::AnyBox::make<Rec>(rec(7)));
         records.push_back(qor::AnyBox::make<int>(8));
         erased.load("load", std::move(records));
       },
       "qor-model: StoreHandle::load got a record of type int for a store of " + rec_name},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.op << ": expected a panic";
    } catch (const qor::Panic& panic) {
      EXPECT_EQ(panic.what(), c.text) << c.op;
    }
  }
  // Nothing changed, and the store is not poisoned.
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1}));
  store.push(rec(2));
  EXPECT_EQ(store.size(), 2u);
}

TEST_F(ModelStoreTest, ReadsFromOtherThreadsShareTheLock) {
  Store store = store_of({1, 2, 3});
  std::vector<std::thread> readers;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread holds its own copy of the store handle, while ok is shared by reference and must
    // outlive the joins.
    readers.emplace_back([store, &ok] {
      for (int i = 0; i < 200; ++i) {
        // The writer only flips done, so the ids stay 1 to 3 and the next id stays 4. Four threads
        // with 200 passes each make the 800 expected below.
        if (store.to_json().ok() && store.next_id() == 4) ++ok;
      }
    });
  }
  for (int i = 0; i < 200; ++i) store.field(2, "done", &Rec::get_done, &Rec::set_done).set(i % 2);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(ok.load(), 800);
}

}  // namespace
}  // namespace qor_model::test_support::model_store_test
