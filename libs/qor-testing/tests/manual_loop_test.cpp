/*
 * Checks a task loop with a hand-driven clock: posted tasks wait until the test calls
 * run_until_idle or advance, so order and times are exact. Delayed tasks become due as advance
 * moves the clock, which starts at 0 for each loop. The static posting calls go to the newest
 * living loop, which makes nesting and other threads part of what is checked.
 */
#include "qor_testing/manual_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qor_testing::manual_loop_test {
namespace {

TEST(ManualLoop, RunsNothingUntilAsked) {
  ManualLoop loop;
  int runs = 0;
  loop.post([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(loop.pending(), 1u);
  EXPECT_EQ(loop.run_until_idle(), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(loop.pending(), 0u);
}

TEST(ManualLoop, RunsPostedTasksInPostOrderIncludingTheirOwnPosts) {
  ManualLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("a");
    // Posted while "b" is already queued, so "c" runs after it, yet within the same
    // run_until_idle, whose count of 3 includes it.
    loop.post([&] { order.push_back("c"); });
  });
  loop.post([&] { order.push_back("b"); });
  EXPECT_EQ(loop.run_until_idle(), 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ManualLoop, AdvanceRunsDelayedTasksInDueTimeThenPostOrder) {
  ManualLoop loop;
  std::vector<std::string> order;
  loop.post_after(30, [&] { order.push_back("30 first"); });
  loop.post_after(10, [&] { order.push_back("10"); });
  loop.post_after(30, [&] { order.push_back("30 second"); });
  loop.post_after(31, [&] { order.push_back("31"); });
  // The clock stops at 29, which leaves both 30s waiting; one more millisecond makes them due and
  // leaves only 31 pending.
  loop.advance(29);
  EXPECT_EQ(order, (std::vector<std::string>{"10"}));
  loop.advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"10", "30 first", "30 second"}));
  EXPECT_EQ(loop.now_ms(), 30u);
  EXPECT_EQ(loop.pending(), 1u);
}

TEST(ManualLoop, DelaysCountFromTheTimeTheTaskWasPosted) {
  ManualLoop loop;
  std::vector<std::pair<std::string, std::uint64_t>> runs;
  loop.post_after(10, [&] {
    runs.emplace_back("outer", loop.now_ms());
    // Posted at 10: due at 15, inside the same advance.
    loop.post_after(5, [&] { runs.emplace_back("inner", loop.now_ms()); });
    // Due at once, at 10, so it runs before "twelve" although that was posted earlier.
    loop.post([&] { runs.emplace_back("posted", loop.now_ms()); });
  });
  loop.post_after(12, [&] { runs.emplace_back("twelve", loop.now_ms()); });
  loop.advance(100);
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::uint64_t>>{
                      {"outer", 10}, {"posted", 10}, {"twelve", 12}, {"inner", 15}}));
  // The clock goes on to the full 100 after the last task ran at 15.
  EXPECT_EQ(loop.now_ms(), 100u);
}

TEST(ManualLoop, ZeroDelayRunsWithoutAdvancing) {
  ManualLoop loop;
  int runs = 0;
  loop.post_after(0, [&] { ++runs; });
  loop.run_until_idle();
  EXPECT_EQ(runs, 1);
}

TEST(ManualLoop, CurrentIsTheNewestLiveLoop) {
  // Holds only while no other loop is alive in the process.
  EXPECT_EQ(ManualLoop::current(), nullptr);
  EXPECT_FALSE(ManualLoop::post_to_current([] {}));
  ManualLoop outer;
  {
    ManualLoop inner;
    EXPECT_EQ(ManualLoop::current(), &inner);
    EXPECT_TRUE(ManualLoop::post_to_current_after(5, [] {}));
    EXPECT_EQ(inner.pending(), 1u);
  }
  EXPECT_EQ(ManualLoop::current(), &outer);
  // The task left in the inner loop was neither run nor passed on to the outer one.
  EXPECT_EQ(outer.pending(), 0u);
}

TEST(ManualLoop, AcceptsPostsFromOtherThreads) {
  ManualLoop loop;
  int runs = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The threads only post; the unguarded counter is changed by run_until_idle on the test's
      // own thread, after the joins. 4 threads with 100 posts give 400.
      for (int i = 0; i < 100; ++i) ManualLoop::post_to_current([&] { ++runs; });
    });
  }
  for (std::thread& thread : threads) thread.join();
  loop.run_until_idle();
  EXPECT_EQ(runs, 400);
}

}  // namespace
}  // namespace qor_testing::manual_loop_test
