#include "qor/arena.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qor/panic.hpp"

namespace qor_base_test {
using Key = qor::GenKey<struct ArenaTestTag>;
using OtherKey = qor::GenKey<struct OtherArenaTestTag>;
using StringArena = qor::Arena<std::string, Key>;
}  // namespace qor_base_test

// Reaches the internals that would take billions of operations to reach honestly.
template <>
struct qor::detail::ArenaProbe<qor_base_test::StringArena> {
  static void set_version(qor_base_test::StringArena& arena, std::uint32_t index,
                          std::uint32_t version) {
    arena.slots_[index].version = version;
  }
  static void set_slot_limit(qor_base_test::StringArena& arena, std::size_t limit) {
    arena.slot_limit_ = limit;
  }
};

namespace arena_test {
namespace {

using qor_base_test::Key;
using qor_base_test::StringArena;
using Probe = qor::detail::ArenaProbe<StringArena>;

static_assert(!std::is_same_v<Key, qor_base_test::OtherKey>);
static_assert(Key{3, 7}.bits() == ((std::uint64_t{3} << 32) | 7));
static_assert(Key::from_bits(0xFFFF'FFFF'0000'0002ULL) == Key{0xFFFF'FFFF, 2});

TEST(Arena, HandsOutOddVersionsAndNeverTheSentinel) {
  StringArena arena;
  EXPECT_EQ(arena.live_count(), 0U);
  EXPECT_FALSE(arena.contains(Key{}));
  EXPECT_FALSE(arena.contains(Key{0, 0}));
  EXPECT_FALSE(arena.contains(Key{1, 0}));  // the sentinel is never live
  Key a = arena.insert("a");
  Key b = arena.insert("b");
  EXPECT_EQ(a, (Key{1, 1}));
  EXPECT_EQ(b, (Key{1, 2}));
  EXPECT_EQ(*arena.get(a), "a");
  EXPECT_EQ(*std::as_const(arena).get(b), "b");
  EXPECT_EQ(arena.live_count(), 2U);
  EXPECT_EQ(arena.get(Key{1, 3}), nullptr);  // past the end
  EXPECT_EQ(arena.get(Key{2, 1}), nullptr);  // even versions are never live
}

TEST(Arena, ForEachVisitsTheLiveSlotsInSlotOrderWithTheirCurrentKeys) {
  StringArena arena;
  Key a = arena.insert("a");
  Key b = arena.insert("b");
  arena.insert("c");
  arena.remove(a);
  arena.remove(b);
  Key b2 = arena.insert("b2");  // reuses b's slot under a new version
  Probe::set_version(arena, 3, 0xFFFF'FFFF);
  arena.remove(Key{0xFFFF'FFFF, 3});  // retired
  Key d = arena.insert("d");          // reuses a's slot, ahead of b2 in slot order
  std::vector<std::pair<Key, std::string>> seen;
  arena.for_each([&](Key key, const std::string& value) { seen.emplace_back(key, value); });
  EXPECT_EQ(seen, (std::vector<std::pair<Key, std::string>>{{d, "d"}, {b2, "b2"}}));
}

TEST(Arena, RemovalMakesKeysStaleAndTheLastFreedSlotIsReusedFirst) {
  StringArena arena;
  Key a = arena.insert("a");
  Key b = arena.insert("b");
  Key c = arena.insert("c");
  EXPECT_EQ(arena.remove(a), "a");
  EXPECT_EQ(arena.remove(c), "c");
  EXPECT_EQ(arena.remove(c), std::nullopt);  // stale
  EXPECT_FALSE(arena.contains(a));
  EXPECT_EQ(arena.get(c), nullptr);
  EXPECT_EQ(arena.live_count(), 1U);

  Key c2 = arena.insert("c2");
  Key a2 = arena.insert("a2");
  Key d = arena.insert("d");
  EXPECT_EQ(c2, (Key{3, 3}));  // last freed, first reused; version 1 -> 2 -> 3
  EXPECT_EQ(a2, (Key{3, 1}));
  EXPECT_EQ(d, (Key{1, 4}));  // nothing free: appended
  EXPECT_EQ(arena.get(c), nullptr);
  EXPECT_EQ(*arena.get(c2), "c2");
  EXPECT_EQ(*arena.get(b), "b");
  EXPECT_EQ(arena.live_count(), 4U);
}

TEST(Arena, ASlotWhoseVersionWouldWrapIsRetired) {
  StringArena arena;
  Key a = arena.insert("a");
  arena.insert("b");
  Probe::set_version(arena, a.index, 0xFFFF'FFFF);
  Key last{0xFFFF'FFFF, a.index};
  ASSERT_TRUE(arena.contains(last));
  EXPECT_EQ(arena.remove(last), "a");
  EXPECT_FALSE(arena.contains(last));
  EXPECT_FALSE(arena.contains(Key{1, a.index}));
  // The retired slot is not reused; the next insert appends.
  Key next = arena.insert("c");
  EXPECT_EQ(next, (Key{1, 3}));
  EXPECT_EQ(arena.live_count(), 2U);

  // A slot just below the limit still cycles normally: ... -> 0xFFFFFFFE -> 0xFFFFFFFF.
  Probe::set_version(arena, next.index, 0xFFFF'FFFD);
  arena.remove(Key{0xFFFF'FFFD, next.index});
  EXPECT_EQ(arena.insert("d"), (Key{0xFFFF'FFFF, next.index}));
}

TEST(Arena, InsertPanicsWhenFullButReusesFreedSlots) {
  StringArena arena;
  Probe::set_slot_limit(arena, 3);  // the sentinel plus two
  Key a = arena.insert("a");
  arena.insert("b");
  try {
    arena.insert("c");
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(), "arena is full");
  }
  arena.remove(a);
  EXPECT_EQ(arena.insert("c"), (Key{3, 1}));
}

// A value whose move throws when asked to; copies never throw, so growing the slot vector
// copies and only the arena's own move into the slot can fail.
struct Fragile {
  std::string text;
  bool throw_on_move = false;
  Fragile(std::string t, bool fail) : text(std::move(t)), throw_on_move(fail) {}
  Fragile(const Fragile&) = default;
  Fragile(Fragile&& other) : text(other.text), throw_on_move(other.throw_on_move) {
    if (throw_on_move) throw std::runtime_error("move failed");
  }
  Fragile& operator=(const Fragile&) = default;
};

TEST(Arena, AThrowingMoveLeavesTheArenaUnchanged) {
  using FragileArena = qor::Arena<Fragile, Key>;
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "reusing a freed slot" : "appending a slot");
    FragileArena arena;
    Key a = arena.insert(Fragile("a", false));
    Key b = arena.insert(Fragile("b", false));
    if (reuse) arena.remove(a);
    const std::uint32_t live = arena.live_count();

    const Fragile bad("bad", true);
    EXPECT_THROW(arena.insert(bad), std::runtime_error);
    EXPECT_EQ(arena.live_count(), live);
    EXPECT_FALSE(arena.contains(Key{1, 3}));  // no half-made slot past the end
    EXPECT_EQ(arena.get(Key{1, 3}), nullptr);
    EXPECT_EQ(arena.get(b)->text, "b");

    // The next insert takes the slot the failed one would have had, never the sentinel.
    Key next = arena.insert(Fragile("c", false));
    EXPECT_EQ(next, reuse ? (Key{3, 1}) : (Key{1, 3}));
    EXPECT_EQ(arena.get(next)->text, "c");
    Key after = arena.insert(Fragile("d", false));
    EXPECT_NE(after.index, 0U);
    EXPECT_EQ(arena.get(after)->text, "d");
    EXPECT_EQ(arena.live_count(), live + 2);
  }
}

TEST(Arena, OwnsItsValues) {
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> watch = value;
  {
    qor::Arena<std::shared_ptr<int>, Key> arena;
    Key k = arena.insert(std::move(value));
    arena.insert(std::make_shared<int>(2));
    auto out = arena.remove(k);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace arena_test
