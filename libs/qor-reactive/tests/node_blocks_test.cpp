#include <cstdint>
#include <vector>

#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive {
namespace {

using NodeBlocks = testing::ReactiveTest;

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

}  // namespace
}  // namespace qor_reactive
