#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::node_blocks_test {
namespace {

using NodeBlocks = test_support::ReactiveTest;

struct alignas(64) Wide {
  std::uint64_t lanes[8] = {};
};

bool aligned_64(const void* address) { return reinterpret_cast<std::uintptr_t>(address) % 64 == 0; }

// Cells and bodies of over-aligned types come from the aligned allocator, not from the cache
// of 16-byte aligned blocks; several of each, so that a lucky address cannot pass the test.
TEST_F(NodeBlocks, OverAlignedValuesKeepTheirAlignment) {
  OwnerKey scope = create_child_owner();
  with_owner(scope, [] {
    for (int i = 0; i < 16; ++i) {
      auto wide = Signal<Wide>::create(Wide{});
      wide.with([](const Wide& value) { EXPECT_TRUE(aligned_64(&value)); });
      wide.set(Wide{{1, 2, 3, 4, 5, 6, 7, 8}});
      EXPECT_EQ(wide.get().lanes[7], 8u);

      Wide state;
      Effect::create([state]() mutable {
        EXPECT_TRUE(aligned_64(&state));
        state.lanes[0] += 1;
      });
    }
  });
  dispose_owner(scope);
  // The freed blocks went back where they came from: the cache still serves ordinary cells.
  auto plain = Signal<int>::create(3);
  EXPECT_EQ(plain.get(), 3);
}

const void* cell_address(const Signal<std::int64_t>& s) {
  const void* at = nullptr;
  s.with([&at](const std::int64_t& value) { at = &value; });
  return at;
}

// A disposal gives a plain value's block back to the lists of its size class: the next value of
// that size gets the same block, whether the owner was disposed itself or under its parent.
TEST_F(NodeBlocks, DisposalHandsPlainValueBlocksToTheNextValue) {
  struct Case {
    const char* name;
    bool nested;
  };
  for (const Case& c : {Case{"own owner", false}, Case{"under a disposed parent", true}}) {
    SCOPED_TRACE(c.name);
    OwnerKey outer = create_child_owner();
    OwnerKey inner = c.nested ? with_owner(outer, [] { return create_child_owner(); }) : outer;
    const void* before = with_owner(inner, [] {
      auto s = Signal<std::int64_t>::create(5);
      return cell_address(s);
    });
    dispose_owner(outer);
    EXPECT_FALSE(owner_alive(inner));
    auto next = Signal<std::int64_t>::create(9);
    EXPECT_EQ(cell_address(next), before);
    EXPECT_EQ(next.get(), 9);
  }
}

// The same for an effect body whose closure has nothing to destroy.
TEST_F(NodeBlocks, DisposalHandsPlainBodyBlocksToTheNextBody) {
  const void* first = nullptr;
  const void* second = nullptr;
  auto make = [](const void** seen) {
    std::array<std::int64_t, 3> state{1, 2, 3};
    Effect::create([state, seen] { *seen = &state; });
  };
  OwnerKey scope = create_child_owner();
  with_owner(scope, [&] { make(&first); });
  dispose_owner(scope);
  make(&second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
}

// A body with nothing to destroy that disposes its own owner while it runs, on its first run or
// a later one: the run still holds it, so its block is not handed on before the run is over. The
// body it makes then, of the same type, would otherwise be given that block.
struct SelfDisposer {
  Signal<int> s;
  OwnerKey scope;
  std::array<std::int64_t, 4> state;
  int disposing_run;
  std::int64_t* seen;

  void operator()() const {
    if (seen == nullptr || s.get() != disposing_run) return;
    dispose_owner(scope);
    with_owner(root_owner(), [this] {
      Effect::create(SelfDisposer{s, scope, {0, 0, 0, 0}, -1, nullptr});
    });
    *seen = state[0] + state[1] + state[2] + state[3];
  }
};

TEST_F(NodeBlocks, APlainBodyDisposingItsOwnerFinishesOnIntactState) {
  auto s = Signal<int>::create(0);
  for (int disposing_run : {0, 1}) {
    SCOPED_TRACE(disposing_run);
    std::int64_t seen = 0;
    OwnerKey scope = create_child_owner();
    with_owner(scope, [&] {
      Effect::create(SelfDisposer{s, scope, {10, 20, 30, 40}, disposing_run, &seen});
    });
    s.set(1);
    drain_effects();
    EXPECT_EQ(seen, 100);
    EXPECT_FALSE(owner_alive(scope));
    s.set(0);
    drain_effects();
  }
}

// A plain value a reader still holds when its owner goes keeps its block until the reader ends.
TEST_F(NodeBlocks, APlainValueHeldByAReaderOutlivesItsOwner) {
  OwnerKey scope = create_child_owner();
  auto s = with_owner(scope, [] { return Signal<std::array<std::int64_t, 2>>::create({7, 8}); });
  std::int64_t seen = 0;
  s.with([&](const std::array<std::int64_t, 2>& value) {
    dispose_owner(scope);
    // Of the same type: a block freed under the reader would be handed to it now.
    [[maybe_unused]] auto reuse = Signal<std::array<std::int64_t, 2>>::create({0, 0});
    seen = value[0] * 10 + value[1];
  });
  EXPECT_EQ(seen, 78);
  EXPECT_FALSE(s.try_with([](const auto&) {}));
}

std::size_t kept_blocks(std::size_t size_class) {
  std::size_t kept = 0;
  for (auto* block = detail::block_lists.heads[size_class]; block != nullptr; block = block->next)
    ++kept;
  return kept;
}

// After a burst of more values than a class may keep, the class keeps no more than its cap, and
// what it keeps serves the next burst.
TEST_F(NodeBlocks, AClassKeepsNoMoreBlocksThanItsCapAfterABurst) {
  using Cell = detail::TypedCell<std::int64_t>;
  constexpr std::size_t kClass = detail::block_class_of<Cell>();
  constexpr int kBurst = static_cast<int>(detail::BlockLists::kMaxPerClass) + 500;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OwnerKey scope = create_child_owner();
    with_owner(scope, [] {
      for (int i = 0; i < kBurst; ++i) Signal<std::int64_t>::create(i);
    });
    dispose_owner(scope);
    EXPECT_EQ(kept_blocks(kClass), detail::BlockLists::kMaxPerClass);
  }
}

}  // namespace
}  // namespace qor_reactive::node_blocks_test
