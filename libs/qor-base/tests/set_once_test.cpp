/*
 * Checks a cell that accepts one value and then keeps it: later writes return false and readers
 * get a pointer, null until the value is there.
 */
#include "qor/set_once.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace set_once_test {
namespace {

TEST(SetOnce, FirstValueWins) {
  // Process-wide cells are statics: constant-initialised, and their value is never destroyed.
  static qor::SetOnce<std::string> local;
  EXPECT_EQ(local.get(), nullptr);
  EXPECT_TRUE(local.set("first"));
  EXPECT_FALSE(local.set("second"));
  ASSERT_NE(local.get(), nullptr);
  EXPECT_EQ(*local.get(), "first");
  EXPECT_TRUE(local.is_set());
}

TEST(SetOnce, RacingWritersStoreExactlyOneValue) {
  static qor::SetOnce<int> cell;
  std::atomic<int> winners{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread spins until `go` is set, so the writes start close together. Losing threads must
    // also see a complete value straight after their failed set().
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      if (cell.set(i)) winners.fetch_add(1);
      const int* seen = cell.get();
      ASSERT_NE(seen, nullptr);
      EXPECT_GE(*seen, 0);
    });
  }
  go.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  ASSERT_NE(cell.get(), nullptr);
}

}  // namespace
}  // namespace set_once_test
