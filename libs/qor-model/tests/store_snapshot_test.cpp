#include <string>
#include <thread>

#include "model_fixture.hpp"
#include "qor_model/store_snapshot.hpp"

namespace qor_model::test_support::store_snapshot_test {
namespace {

using StoreSnapshotTest = ModelTest;

// A snapshot encodes the store as it was when taken, whatever happened to the store since, and
// gives the same text as the store itself.
TEST_F(StoreSnapshotTest, EncodesTheStoreAsItWasWhenTaken) {
  Store store = store_of({2, 1, 2});
  const std::string before = store.to_json().value();
  const StoreSnapshot snapshot = StoreSnapshot::of(store);
  EXPECT_EQ(snapshot.size(), 3u);

  store.field(1, "name", &Rec::get_name, &Rec::set_name).set("renamed");
  store.remove(2);
  store.push(rec(9, "new"));
  store.move_to(0, 1);

  EXPECT_EQ(snapshot.to_json().value(), before);
  EXPECT_NE(store.to_json().value(), before);
  EXPECT_EQ(StoreSnapshot::of(Store::create()).to_json().value(), "[]");
}

TEST_F(StoreSnapshotTest, ReturnsTheEncodersError) {
  Store store = store_of({1});
  Rec bad = rec(2, "bad");
  bad.fail_encode = true;
  store.push(bad);
  const auto json = StoreSnapshot::of(store).to_json();
  ASSERT_FALSE(json.ok());
  EXPECT_EQ(json.error(), "cannot encode record bad");
}

// The copies are the snapshot's own: another thread encodes them while the store changes.
TEST_F(StoreSnapshotTest, EncodesOnAnotherThreadWhileTheStoreChanges) {
  Store store = store_of({1, 2, 3});
  const std::string before = store.to_json().value();
  const StoreSnapshot snapshot = StoreSnapshot::of(store);
  std::string encoded;
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) encoded = snapshot.to_json().value();
  });
  for (std::uint64_t id = 1; id <= 3; ++id) store.remove(id);
  for (std::uint64_t id = 10; id < 210; ++id) {
    store.push(rec(id, std::string(40, 'x')));
    store.field(id, "name", &Rec::get_name, &Rec::set_name).set("y");
    store.remove(id);
  }
  writer.join();
  EXPECT_EQ(encoded, before);
}

}  // namespace
}  // namespace qor_model::test_support::store_snapshot_test
