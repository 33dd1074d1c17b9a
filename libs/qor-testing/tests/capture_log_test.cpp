/*
 * Checks that a CaptureLog collects log records as plain lines that can be counted and searched,
 * including records from several threads. Captures nest: while an inner one lives it takes the
 * records and sets the level, and the outer one resumes when it ends.
 */
#include "qor_testing/capture_log.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qor_testing::capture_log_test {
namespace {

using qor::Level;

TEST(CaptureLog, GivesThePlainLinesTheProgramWrites) {
  CaptureLog log;
  qor::log(Level::Warn, "qor_core::nav", "no route {}", "x");
  qor::log(Level::Error, "qor_core::nav", "x");
  qor::log(Level::Trace, "qor_reactive", "deep");
  // Level names are padded to five characters, so WARN is followed by two spaces and ERROR by one.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"WARN  qor_core::nav: no route x", "ERROR qor_core::nav: x",
                                      "TRACE qor_reactive: deep"}));
  EXPECT_EQ(log.count(Level::Error, "qor_core::nav"), 1u);
  // The target must match in full: the warning came from qor_core::nav, which its prefix doesn't
  // count.
  EXPECT_EQ(log.count(Level::Warn, "qor_core"), 0u);
  EXPECT_TRUE(log.contains("no route x"));
  EXPECT_FALSE(log.contains("no route y"));
}

TEST(CaptureLog, RestoresTheLevelAndTheSinkBeforeIt) {
  qor::set_max_level(Level::Warn);
  CaptureLog outer;
  {
    CaptureLog inner(Level::Info);
    EXPECT_FALSE(qor::log_enabled(Level::Debug));
    qor::log(Level::Info, "t", "inner");
  }
  // Trace shows that the outer capture's level is back, not the Warn set before it.
  EXPECT_TRUE(qor::log_enabled(Level::Trace));
  qor::log(Level::Info, "t", "outer");
  EXPECT_EQ(outer.lines(), (std::vector<std::string>{"INFO  t: outer"}));
}

TEST(CaptureLog, TakesRecordsFromOtherThreads) {
  CaptureLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) qor::log(Level::Info, "worker", "line {}", i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads with 50 records each.
  EXPECT_EQ(log.count(Level::Info, "worker"), 200u);
}

}  // namespace
}  // namespace qor_testing::capture_log_test
