/*
 * Exercises the logging front end: the level check, the formatting and the hand-over to the one
 * sink in place. The maximum level and the sink are shared by the whole process, so a test puts a
 * recording sink in place for its own scope and reads back what arrived. Swapping a sink returns
 * the former one, which is how it can be put back.
 */
#include "qor/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "recording_sink.hpp"

namespace log_facade_test {
namespace {

using qor::Level;
using qor_base_test::RecordingSink;

// Counts how often it is formatted.
struct Costly {
  // A pointer, because the formatter gets a const object and still has to count.
  int* formatted;
};

}  // namespace
}  // namespace log_facade_test

// A specialization has to stand in a namespace that encloses fmt, so the test namespace is closed
// here and reopened below. Deriving from the string_view formatter supplies the parsing of the
// format spec.
template <>
struct fmt::formatter<log_facade_test::Costly> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const log_facade_test::Costly& c, Ctx& ctx) const {
    ++*c.formatted;
    return fmt::format_to(ctx.out(), "costly");
  }
};

namespace log_facade_test {
namespace {

TEST(LogFacade, MaxLevelAdmitsItsLevelAndMoreSevereOnes) {
  RecordingSink sink(Level::Info);
  struct Case {
    Level level;
    bool enabled;
  };
  // `Off` is only a threshold: a record carrying it is not enabled, whatever its rank among the
  // levels.
  const Case cases[] = {{Level::Off, false}, {Level::Error, true},  {Level::Warn, true},
                        {Level::Info, true}, {Level::Debug, false}, {Level::Trace, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(qor::log_enabled(c.level), c.enabled) << qor::level_name(c.level);
  }
  qor::set_max_level(Level::Off);
  EXPECT_FALSE(qor::log_enabled(Level::Error));
  EXPECT_EQ(qor::max_level(), Level::Off);
  qor::set_max_level(Level::Trace);
  EXPECT_TRUE(qor::log_enabled(Level::Trace));
}

TEST(LogFacade, RecordsReachTheSinkOnlyWhenEnabled) {
  RecordingSink sink(Level::Warn);
  int formatted = 0;
  qor::log(Level::Warn, "qor_core::nav", "moved {} of {}: {}", 1, 2, Costly{&formatted});
  qor::log(Level::Debug, "qor_core::nav", "hidden {}", Costly{&formatted});
  // This call takes finished text, so the braces must survive instead of being read as a
  // placeholder.
  qor::log_record(Level::Error, "qor::prefs", "plain text {} kept");
  qor::log_record(Level::Info, "qor::prefs", "dropped");
  EXPECT_EQ(formatted, 1);  // the disabled record was never formatted
  auto records = sink.records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "qor_core::nav");
  EXPECT_EQ(records[0].message, "moved 1 of 2: costly");
  EXPECT_EQ(records[1].level, Level::Error);
  EXPECT_EQ(records[1].message, "plain text {} kept");
}

TEST(LogFacade, FormatErrorsNeverEscape) {
  RecordingSink sink;
  // The runtime wrapper puts off the check of the format string, so the mismatch of `{:d}` with a
  // string only shows while logging. The record then carries the bare format string, and no
  // exception reaches the caller.
  qor::log(Level::Info, "t", fmt::runtime("{:d}"), std::string("not a number"));
  auto records = sink.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].message, "{:d}");
}

TEST(LogFacade, NothingIsWrittenWithoutASink) {
  RecordingSink outer;
  qor::LogSink* mine = qor::swap_log_sink_for_tests(nullptr);
  EXPECT_EQ(mine, &outer);
  qor::log(Level::Error, "t", "lost");
  // Getting null back confirms that no sink was in place meanwhile. `outer` is put back before it
  // goes out of scope.
  EXPECT_EQ(qor::swap_log_sink_for_tests(mine), nullptr);
  EXPECT_TRUE(outer.records().empty());
}

TEST(LogFacade, FirstInstalledSinkWinsAndATestSinkStaysInPlace) {
  // Installed sinks live for the rest of the process.
  static auto* first = new RecordingSink;  // swaps itself in; taken out below
  static auto* second = new RecordingSink;
  // Creating the two objects has already swapped them in, so the slot is emptied first for the
  // installation to start from no sink.
  qor::swap_log_sink_for_tests(nullptr);
  qor::set_max_level(Level::Trace);

  EXPECT_TRUE(qor::install_log_sink(first));
  EXPECT_FALSE(qor::install_log_sink(second));
  EXPECT_FALSE(qor::install_log_sink(nullptr));
  qor::log(Level::Info, "t", "to the installed sink");
  {
    RecordingSink capture;
    qor::log(Level::Info, "t", "captured");
    EXPECT_EQ(capture.records().size(), 1U);
  }
  qor::log(Level::Info, "t", "back to the installed sink");
  // Two records: the one before the inner scope and the one after it. The one in between went to
  // `capture` alone.
  EXPECT_EQ(first->records().size(), 2U);
  EXPECT_TRUE(second->records().empty());
}

TEST(LogFacade, RecordsFromOtherThreadsWhileTheSinkIsReplaced) {
  RecordingSink outer;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    // `t` is copied because the loop variable is gone before the thread ends; `stop` is shared and
    // outlives the threads, which are joined below.
    writers.emplace_back([&stop, t] {
      while (!stop.load()) qor::log(Level::Info, "worker", "from {}", t);
    });
  }
  for (int i = 0; i < 50; ++i) {
    // Each round swaps sinks while the writers are logging, so a write still using `inner` after
    // its removal would touch a destroyed object.
    RecordingSink inner;  // destroyed right after it is swapped out
    std::this_thread::yield();
  }
  stop.store(true);
  // Joining before reading means no thread can still add to the records, or use `stop` after it is
  // gone.
  for (auto& w : writers) w.join();
  for (const auto& r : outer.records()) EXPECT_EQ(r.target, "worker");
}

}  // namespace
}  // namespace log_facade_test
