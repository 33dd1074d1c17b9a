// A decoder's thread limit: its own allowance only where the kernel counts its tasks apart (a
// namespace of its own, with its user mapped, on 5.14 or later), else the user's other tasks plus
// that allowance, which a limit of the allowance alone would already pass.
#include "images/decoder_thread_bound.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace qor_toolkit_gtk::decoder_thread_bound_test {
namespace {

TEST(DecoderThreadBound, OnlyKernelsFrom514CountTasksPerNamespace) {
  struct Case {
    const char* release;
    bool per_namespace;
  };
  const Case cases[] = {
      {"5.13.19", false},
      {"5.14.0-rc1", true},
      {"5.4.0-150-generic", false},
      {"4.19.0-26-amd64", false},
      {"6.1.0-13-amd64", true},
      {"5.15.0", true},
      {"10.0", true},
      {"", false},
      {"6", false},
      {"x.y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counts_tasks_per_namespace(c.release), c.per_namespace) << c.release;
  }
}

TEST(DecoderThreadBound, TheLimitIsTheAllowanceOnlyWhereTasksAreCountedApart) {
  struct Case {
    const char* name;
    bool counted_apart;
    std::optional<std::uint64_t> others;
    std::optional<rlim_t> limit;
  };
  const Case cases[] = {
      {"counted apart", true, 900, 16},
      {"counted with the user's", false, 900, 916},
      {"counted with the user's, none else", false, 0, 16},
      {"counted with the user's, not counted", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoder_task_limit(c.counted_apart, c.others, 16), c.limit) << c.name;
  }
}

TEST(DecoderThreadBound, AStatusGivesItsRealUserAndThreads) {
  struct Case {
    const char* name;
    std::string_view status;
    std::optional<uid_t> user;
    std::uint64_t threads;
  };
  const Case cases[] = {
      {"a process", "Name:\tx\nUid:\t1000\t1001\t1001\t1001\nGid:\t5\nThreads:\t7\n", 1000, 7},
      // A name is the first line: one that reads as another line does not count.
      {"a name like a line", "Name:\tUid:\t0\nUid:\t65534\t0\t0\t0\nThreads:\t1\n", 65534, 1},
      {"no thread count", "Name:\tx\nUid:\t1000\t1000\t1000\t1000\n", std::nullopt, 0},
      {"no user", "Name:\tx\nThreads:\t3\n", std::nullopt, 0},
      {"a user beyond the ids", "Uid:\t99999999999\nThreads:\t3\n", std::nullopt, 0},
      {"cut short", "Uid:\t", std::nullopt, 0},
      {"empty", "", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<TaskStatus> status = task_status_from(c.status);
    ASSERT_EQ(status.has_value(), c.user.has_value()) << c.name;
    if (!status) continue;
    EXPECT_EQ(status->real_user, *c.user) << c.name;
    EXPECT_EQ(status->threads, c.threads) << c.name;
  }
}

// This process's own threads are among its user's, and left out when asked.
TEST(DecoderThreadBound, TheUsersTasksCountThisProcessUnlessLeftOut) {
  std::ifstream in("/proc/self/status");
  const std::string own{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::optional<TaskStatus> self = task_status_from(own);
  ASSERT_TRUE(self.has_value());
  const std::optional<std::uint64_t> with_self = user_task_count(getuid(), 0);
  ASSERT_TRUE(with_self.has_value());
  EXPECT_GE(*with_self, self->threads);
  // A user no process runs as has none.
  EXPECT_EQ(user_task_count(4'000'000'000U, 0), std::optional<std::uint64_t>(0));
}

}  // namespace
}  // namespace qor_toolkit_gtk::decoder_thread_bound_test
