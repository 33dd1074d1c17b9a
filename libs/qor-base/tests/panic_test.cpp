/*
 * Checks how a panic travels: thrown with formatted text, turned back into text from a caught
 * exception, and stopped by ffi_guard. The guard returns its body's result, or on a thrown
 * exception logs an error, runs the process-wide recovery hook and returns the fallback. A
 * RecordingSink captures the log for the length of a test. The hook can be set only once per
 * process, so the tests that count recoveries install the same function first.
 */
#include "qor/panic.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "qor/log.hpp"
#include "recording_sink.hpp"

namespace panic_test {
namespace {

using qor_base_test::RecordingSink;

// Never reset, because the hook outlives each test; tests load the value beforehand and compare
// the difference.
std::atomic<int> g_recoveries{0};
void count_recovery() { g_recoveries.fetch_add(1); }
// Belongs to the hook that must lose, so it has to stay at 0.
std::atomic<int> g_other_recoveries{0};
void other_recovery() { g_other_recoveries.fetch_add(1); }

TEST(Panic, WhatIsTheTextWithoutPrefix) {
  try {
    qor::panic("arena is full");
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(), "arena is full");
  }
  try {
    qor::panic("{}: reentrant init", "runtime");
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(), "runtime: reentrant init");
  }
  // Without arguments the text is taken literally, braces included.
  EXPECT_THROW(
      {
        try {
          qor::panic(std::string("no {} formatting"));
        } catch (const qor::Panic& p) {
          EXPECT_STREQ(p.what(), "no {} formatting");
          throw;
        }
      },
      std::logic_error);
}

TEST(Panic, TextOfCaughtPayloads) {
  // Turns whatever the callable throws into an exception_ptr, so payloads of different types fit
  // in one table; it is null when nothing was thrown.
  auto capture = [](auto&& thrower) {
    try {
      thrower();
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr{};
  };
  struct Case {
    std::exception_ptr error;
    std::string expected;
  };
  std::vector<Case> cases = {
      {capture([] { qor::panic("plain"); }), "plain"},
      {capture([] { qor::panic("x = {}", 3); }), "x = 3"},
      {capture([] { throw std::runtime_error("runtime"); }), "runtime"},
      {capture([] { throw "static text"; }), "static text"},
      {capture([] { throw std::string("owned text"); }), "owned text"},
      {capture([] { throw 42; }), "<none>"},
      {std::exception_ptr{}, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::panic_text(c.error, "<none>"), c.expected);
}

TEST(FfiGuard, ReturnsTheBodyResultWithoutLogging) {
  RecordingSink sink;
  EXPECT_EQ(qor::ffi_guard(0, [] { return 7; }), 7);
  int ran = 0;
  qor::ffi_guard([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(sink.records().empty());
}

TEST(FfiGuard, ContainsPanicsLogsAndRunsRecovery) {
  // The result is ignored on purpose: an earlier test in the same process may already have
  // installed this hook.
  qor::set_panic_recovery_hook(&count_recovery);
  RecordingSink sink;
  int before = g_recoveries.load();

  // Four failures follow: two panics, an int and a standard exception. Each must add one record
  // and one recovery, in this order, whichever guard form is used.
  EXPECT_FALSE(qor::ffi_guard(false, []() -> bool { qor::panic("static message"); }));
  EXPECT_EQ(
      qor::ffi_guard<const char*>(nullptr, []() -> const char* { qor::panic("row {} gone", 4); }),
      nullptr);
  qor::ffi_guard([] { throw 5; });
  qor::ffi_guard([] { throw std::runtime_error("not a panic"); });

  auto records = sink.records();
  ASSERT_EQ(records.size(), 4U);
  const char* expected[] = {"panic contained at an FFI boundary: static message",
                            "panic contained at an FFI boundary: row 4 gone",
                            "panic contained at an FFI boundary: <non-string panic>",
                            "panic contained at an FFI boundary: not a panic"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].level, qor::Level::Error);
    EXPECT_EQ(records[i].target, "qor_spec::ffi_guard");
    EXPECT_EQ(records[i].message, expected[i]);
  }
  EXPECT_EQ(g_recoveries.load() - before, 4);
}

TEST(FfiGuard, LoggingOffStillRecovers) {
  qor::set_panic_recovery_hook(&count_recovery);
  // With the level at Off no record arrives, yet the fallback and the recovery must not depend on
  // logging.
  RecordingSink sink(qor::Level::Off);
  int before = g_recoveries.load();
  EXPECT_EQ(qor::ffi_guard(-1, []() -> int { qor::panic("quiet"); }), -1);
  EXPECT_TRUE(sink.records().empty());
  EXPECT_EQ(g_recoveries.load() - before, 1);
}

TEST(FfiGuard, FirstRecoveryHookWins) {
  qor::set_panic_recovery_hook(&count_recovery);
  EXPECT_FALSE(qor::set_panic_recovery_hook(&other_recovery));
  int before = g_recoveries.load();
  qor::run_panic_recovery();
  EXPECT_EQ(g_recoveries.load() - before, 1);
  EXPECT_EQ(g_other_recoveries.load(), 0);
}

TEST(FfiGuardDeathTest, OutOfMemoryIsNotContained) {
  // The threadsafe style runs the death test in a freshly started copy of the binary, which avoids
  // forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(qor::ffi_guard([] { throw std::bad_alloc(); }), "");
}

}  // namespace
}  // namespace panic_test
