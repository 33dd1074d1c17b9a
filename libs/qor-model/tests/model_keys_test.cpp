#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/model_key.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_model::test_support::model_keys_test {
namespace {

TEST(FieldPart, MatchesTheKnownFieldNames) {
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

  store.field(5, "done", &Rec::get_done, &Rec::set_done).set(true);
  drain();
  EXPECT_EQ(*record5_runs, 2);
  EXPECT_EQ(*list_runs, 1);
  EXPECT_EQ(*store_runs, 2);

  store.move_to(0, 1);
  drain();
  EXPECT_EQ(*record5_runs, 3);
  EXPECT_EQ(*list_runs, 2);
  EXPECT_EQ(*store_runs, 3);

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
  qor_reactive::with_owner(scope, [&] { count_runs([name5] { name5.get(); }); });
  ModelKey before = name5.cached_record_key;
  ASSERT_TRUE(ModelRuntime::key_alive(before));

  qor_reactive::dispose_owner(scope);
  EXPECT_FALSE(ModelRuntime::key_alive(before));
  EXPECT_EQ(ModelRuntime::key_parts(before), KeySpec{});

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
  qor_reactive::untracked([&] { ModelRuntime::track({store.store_key, 5}); });
  ModelKey key = store.record_key(5);
  ModelRuntime::release_key(key);
  EXPECT_FALSE(ModelRuntime::key_alive(key));
}

}  // namespace
}  // namespace qor_model::test_support::model_keys_test
