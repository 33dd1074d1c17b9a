// The store's order tree and key index against plain vectors over long random edit sequences:
// every position, slot and named record must match what a list scan would answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/undo_history.hpp"
#include "record_order.hpp"

namespace qor_model::test_support::record_order_test {
namespace {

using Slot = RecordOrder::Slot;

// Gives an index from 0 to below - 1. below must be at least 1, since 0 would wrap round to the
// largest size_t.
std::size_t pick(std::mt19937& random, std::size_t below) {
  return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
}

// The slot must be live and hold an int, because the pointer is used without a check.
int value_in(const RecordOrder& order, Slot slot) { return *order.record(slot).get_if<int>(); }

// Every position's slot, every slot's position and the visiting order agree with the model.
void expect_same(const RecordOrder& order, const std::vector<Slot>& model, int step) {
  // Sizes are compared first so that the positions used in the loop exist in both. A failing
  // ASSERT leaves just this helper, not the test that called it.
  ASSERT_EQ(order.size(), model.size()) << "step " << step;
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(order.slot_at(i), model[i]) << "step " << step << " position " << i;
    ASSERT_EQ(order.position_of(model[i]), i) << "step " << step << " position " << i;
  }
  std::vector<Slot> visited;
  order.for_each([&](Slot slot) { visited.push_back(slot); });
  ASSERT_EQ(visited, model) << "step " << step;
}

TEST(RecordOrder, MatchesAVectorOverRandomEdits) {
  enum class Edit : std::uint8_t { Insert, Erase, Move, Load };
  // A fixed seed makes the edit sequence repeat from run to run, so a reported step number can be
  // reached again.
  std::mt19937 random(47);
  RecordOrder order;
  std::vector<Slot> model;
  std::vector<int> values;  // by slot: the record each live slot must hold
  int next_value = 0;
  for (int step = 0; step < 6000; ++step) {
    // Out of 100 rolls, about 45 insert, 30 erase, 24 move and 1 loads. Inserts outnumber erases,
    // and a load resets the size to anything below 400.
    const std::size_t roll = pick(random, 100);
    // Grows while small, then stays around a few hundred records.
    Edit edit = roll < 45   ? Edit::Insert
                : roll < 75 ? Edit::Erase
                : roll < 99 ? Edit::Move
                            : Edit::Load;
    // An empty list has no position to pick, so erase and move become an insert.
    if (model.empty() && (edit == Edit::Erase || edit == Edit::Move)) edit = Edit::Insert;
    switch (edit) {
      case Edit::Insert: {
        // Past the end included: that appends.
        const std::size_t position = pick(random, model.size() + 3);
        const int value = next_value++;
        const Slot slot = order.insert(position, qor::AnyBox::make<int>(value));
        // A slot freed by an erase may come back, but not one that is still in the list.
        ASSERT_EQ(std::count(model.begin(), model.end(), slot), 0) << "a live slot was reused";
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(position, model.size())),
                     slot);
        if (values.size() <= slot) values.resize(slot + 1);
        values[slot] = value;
        break;
      }
      case Edit::Erase: {
        const std::size_t position = pick(random, model.size());
        const Slot slot = model[position];
        qor::AnyBox removed = order.erase(slot);
        ASSERT_EQ(*removed.get_if<int>(), values[slot]);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
        break;
      }
      case Edit::Move: {
        const std::size_t from = pick(random, model.size());
        // The target counts positions in the list with the record already taken out. With 4
        // records, moving from 1 to 4 leaves 3 behind, so the target is cut to 3 and the record
        // goes last.
        const std::size_t to = pick(random, model.size() + 1);
        const Slot slot = model[from];
        order.move(slot, to);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(to, model.size())), slot);
        break;
      }
      case Edit::Load: {
        // Zero is possible, so loading an empty list is covered as well.
        const std::size_t count = pick(random, 400);
        std::vector<qor::AnyBox> records;
        std::vector<int> fresh;
        for (std::size_t i = 0; i < count; ++i) {
          fresh.push_back(next_value++);
          records.push_back(qor::AnyBox::make<int>(fresh.back()));
        }
        // The old records come back in list order. They are compared through the old slots, so
        // this has to happen before model and values are cleared.
        std::vector<qor::AnyBox> old = order.assign(std::move(records));
        ASSERT_EQ(old.size(), model.size());
        for (std::size_t i = 0; i < old.size(); ++i) {
          ASSERT_EQ(*old[i].get_if<int>(), values[model[i]]) << "old records in list order";
        }
        model.clear();
        values.clear();
        // Slots after a load are read back from the order instead of being assumed.
        order.for_each([&](Slot slot) { model.push_back(slot); });
        ASSERT_EQ(model.size(), count);
        // Sizing by count relies on a load numbering its slots below count; the loop then files
        // each new record under the slot at its position.
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i) values[model[i]] = fresh[i];
        break;
      }
    }
    // The full comparison runs on every seventh step and after each load, while the record values
    // below are checked on every step.
    if (step % 7 == 0 || edit == Edit::Load) expect_same(order, model, step);
    for (Slot slot : model) ASSERT_EQ(value_in(order, slot), values[slot]) << "step " << step;
  }
  expect_same(order, model, -1);
}

TEST(RecordOrder, ALargeLoadStaysShallowEnoughToEditAtBothEnds) {
  RecordOrder order;
  std::vector<qor::AnyBox> records;
  for (int i = 0; i < 100000; ++i) records.push_back(qor::AnyBox::make<int>(i));
  order.assign(std::move(records));
  const Slot last = order.slot_at(99999);
  EXPECT_EQ(value_in(order, last), 99999);
  // Moving the last record to the front shifts the others back by one, so position 50000 now holds
  // 49999. Erasing the front record undoes the shift and 0 is first again.
  order.move(last, 0);
  EXPECT_EQ(order.position_of(last), 0u);
  EXPECT_EQ(value_in(order, order.slot_at(50000)), 49999);
  (void)order.erase(order.slot_at(0));
  EXPECT_EQ(order.size(), 99999u);
  EXPECT_EQ(value_in(order, order.slot_at(0)), 0);
}

// The store against a vector of records with the list semantics written out plainly: a key
// names the last record in list order that carries it; a move is a remove and an insert.
class StoreModel {
 public:
  std::vector<Rec> records;

  // Scans from the back, so the last record with the key wins. The test reads i before lowering
  // it, which lets the loop end at 0 without the unsigned index wrapping.
  std::optional<std::size_t> named(std::uint64_t key) const {
    for (std::size_t i = records.size(); i-- > 0;) {
      if (records[i].id == key) return i;
    }
    return std::nullopt;
  }
  // Scans from the front. With ids 4, 7, 4, first(4) is 0 while named(4) is 2. Reported positions
  // and move_record follow this one, while reads, writes and removals by key follow named.
  std::optional<std::size_t> first(std::uint64_t key) const {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].id == key) return i;
    }
    return std::nullopt;
  }
  std::vector<std::uint64_t> keys() const {
    std::vector<std::uint64_t> out;
    for (const Rec& r : records) out.push_back(r.id);
    return out;
  }
  std::string json() const {
    std::string out = "[";
    for (const Rec& r : records) {
      if (out.size() > 1) out += ",";
      // done is fixed at false because no operation in the test sets it, and the generated names
      // hold only letters and digits, so they need no escaping.
      out += R"({"id":)" + std::to_string(r.id) + R"(,"name":")" + r.name + R"(","done":false})";
    }
    return out + "]";
  }
  // to is a position in the list after the removal: moving 0 to 2 in a, b, c gives b, c, a. Both
  // positions must be below the size before the call.
  void move(std::size_t from, std::size_t to) {
    Rec moved = records[from];
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(from));
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(to), moved);
  }
};

using StoreAgainstModel = ModelTest;

TEST_F(StoreAgainstModel, RandomTransactionsNameTheSameRecordsAndPositions) {
  enum class Op : std::uint8_t { Push, Remove, MoveTo, MoveRecord, Insert, SetName, Load };
  auto history = UndoHistory::create(10);
  Store store = Store::create();
  StoreModel model;
  auto changes = record_changes();
  std::mt19937 random(4711);
  int serial = 0;
  // Each record gets a name of its own, so records that share a key can still be told apart.
  auto fresh = [&](std::uint64_t key) { return rec(key, "n" + std::to_string(serial++)); };
  for (int step = 0; step < 5000; ++step) {
    // The first half keeps keys mostly distinct, the second shares a few keys among many
    // records.
    const std::uint64_t key_range = step < 2500 ? 100000 : 12;
    const std::uint64_t key = 1 + pick(random, key_range);
    // The key of a random record in the list, so operations usually hit something; with an empty
    // list it falls back to the random key.
    const std::uint64_t known =
        model.records.empty() ? key : model.records[pick(random, model.records.size())].id;
    const std::size_t count = model.records.size();
    const std::size_t roll = pick(random, 100);
    const Op op = roll < 30   ? Op::Push
                  : roll < 50 ? Op::Remove
                  : roll < 62 ? Op::MoveTo
                  : roll < 70 ? Op::MoveRecord
                  : roll < 85 ? Op::Insert
                  : roll < 99 ? Op::SetName
                              : Op::Load;
    // Emptied on every step, so the first entry read by positions() belongs to this step's
    // operation.
    changes->clear();
    std::optional<std::size_t> reported_before;
    std::optional<std::size_t> reported_after;
    // A side that does not hold a Position leaves its optional empty, and so does an operation
    // that reported no change.
    auto positions = [&] {
      if (changes->empty()) return;
      if (const auto* p = value_of<Position>((*changes)[0].before)) reported_before = p->value;
      if (const auto* p = value_of<Position>((*changes)[0].after)) reported_after = p->value;
    };
    switch (op) {
      case Op::Push: {
        Rec r = fresh(key);
        store.push(r);
        model.records.push_back(r);
        positions();
        // The reported position is that of the first record with the key, which need not be the
        // one pushed: pushing a second 4 onto the list 4, 7 reports 0, not 2.
        ASSERT_EQ(reported_before, model.first(key)) << "step " << step;
        break;
      }
      case Op::Remove: {
        // About one removal in four uses the random key, which may name nothing. The store then
        // returns false and reports no position, matching the empty optional.
        const std::uint64_t target = pick(random, 4) == 0 ? key : known;
        const std::optional<std::size_t> at = model.named(target);
        ASSERT_EQ(store.remove(target), at.has_value()) << "step " << step;
        if (at) model.records.erase(model.records.begin() + static_cast<std::ptrdiff_t>(*at));
        positions();
        ASSERT_EQ(reported_after, at) << "step " << step;
        break;
      }
      case Op::MoveTo: {
        const std::size_t from = pick(random, count + 1);
        const std::size_t to = pick(random, count + 1);
        // count itself can be drawn for both positions and is out of range. Such a move, or one
        // onto the same position, returns false.
        const bool moves = from != to && from < count && to < count;
        std::optional<std::size_t> old;
        // Has to be looked up before the model changes, as the store reports where the key's first
        // record stood before the move.
        if (moves) old = model.first(model.records[from].id);
        ASSERT_EQ(store.move_to(from, to), moves) << "step " << step;
        if (moves) {
          const std::uint64_t moved = model.records[from].id;
          model.move(from, to);
          positions();
          ASSERT_EQ(reported_before, old) << "step " << step;
          // Also the first record with the key, not the moved one. With ids 4, 7, 4, moving 2 to 1
          // reports 0 both before and after.
          ASSERT_EQ(reported_after, model.first(moved)) << "step " << step;
        }
        break;
      }
      case Op::MoveRecord: {
        const std::size_t to = pick(random, count + 1);
        // move_record takes the first record with the key, unlike remove, which takes the last.
        const std::optional<std::size_t> from = model.first(known);
        const bool moves = from && *from != to && to < count;
        ASSERT_EQ(store.move_record(known, to), moves) << "step " << step;
        if (moves) model.move(*from, to);
        break;
      }
      case Op::Insert: {
        // Sometimes no position, sometimes one past the end: both append.
        const std::size_t roll_position = pick(random, count + 3);
        // With 5 records, 0 to 4 insert inside the list, 5 and 6 append, and 7 stands for no
        // position.
        const std::optional<std::size_t> position =
            roll_position == count + 2 ? std::nullopt : std::optional(roll_position);
        Rec r = fresh(key);
        ASSERT_TRUE(store.insert_record(key, share_value(r), position));
        const std::size_t at = position && *position < count ? *position : count;
        model.records.insert(model.records.begin() + static_cast<std::ptrdiff_t>(at), r);
        positions();
        ASSERT_EQ(reported_before, model.first(key)) << "step " << step;
        // The change carries the record the key names after the insert. If a later record shares
        // the key, that is the later one and not the record just inserted.
        ASSERT_EQ(value_of<Rec>((*changes)[0].after)->name, model.records[*model.named(key)].name)
            << "step " << step;
        break;
      }
      case Op::SetName: {
        const std::string name = "set" + std::to_string(serial++);
        store.field(known, "name", &Rec::get_name, &Rec::set_name).set(name);
        // With an empty list the key names nothing, so the write changes no record and the model
        // stays as it is.
        if (std::optional<std::size_t> at = model.named(known)) model.records[*at].name = name;
        break;
      }
      case Op::Load: {
        std::vector<Rec> records;
        const std::size_t size = pick(random, 300);
        // Up to 299 records draw on just 50 keys, so loads bring in shared keys during the first
        // half of the run too.
        for (std::size_t i = 0; i < size; ++i) records.push_back(fresh(1 + pick(random, 50)));
        store.load("load", records);
        model.records = records;
        break;
      }
    }
    ASSERT_EQ(store.size(), model.records.size()) << "step " << step;
    if (step % 5 == 0 || op == Op::Load) {
      ASSERT_EQ(store.keys(), model.keys()) << "step " << step;
    }
    if (step % 50 == 0) {
      ASSERT_EQ(store.to_json().value(), model.json()) << "step " << step;
    }
    // The record a key names, for a key just used and one held by a random record.
    for (std::uint64_t probe : {key, known}) {
      const std::optional<std::size_t> at = model.named(probe);
      ASSERT_EQ(store.contains(probe), at.has_value()) << "step " << step;
      const std::string name =
          store.field(probe, "name", &Rec::get_name, &Rec::set_name).get_untracked();
      ASSERT_EQ(name, at ? model.records[*at].name : std::string()) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace qor_model::test_support::record_order_test
