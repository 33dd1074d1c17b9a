// The store file stays whole when a writer dies at any moment or two processes save at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "prefs_fixture.hpp"
#include "qor/parse.hpp"
#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences::prefs_crash_test {
namespace {

using test_support::PrefsTest;
using PrefsCrash = PrefsTest;

// The state a writer stores as version `n`: its number, then a body made from it that is big
// enough to take several writes and holds every escaped character.
std::string versioned_state(std::uint64_t n) {
  std::string state = std::to_string(n) + ":";
  while (state.size() < 16 * 1024) state += "v" + std::to_string(n) + "=\\\n\r;";
  return state;
}

// The version a whole state holds; none for anything else.
std::optional<std::uint64_t> state_version(const std::string& state) {
  std::size_t colon = state.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::optional<std::uint64_t> n = qor::parse_int<std::uint64_t>(state.substr(0, colon));
  if (!n || versioned_state(*n) != state) return std::nullopt;
  return n;
}

// Never returns: rewrites "state" with the next version, over and over, and writes one byte to
// `progress` after each completed write.
[[noreturn]] void rewrite_forever(int progress) {
  std::optional<std::string> stored = prefs_get("state");
  std::uint64_t n = stored ? state_version(*stored).value_or(0) : 0;
  for (;;) {
    if (prefs_set("state", versioned_state(++n))) (void)!::write(progress, "w", 1);
  }
}

TEST_F(PrefsCrash, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  ASSERT_TRUE(prefs_set("keep", "this stays"));
  std::mt19937 random(20240611);  // fixed: the same moments on every run
  // A write with its two syncs takes some milliseconds; the delays span a whole one.
  std::uniform_int_distribution<int> writes_before(0, 1);
  std::uniform_int_distribution<int> delay_us(0, 15000);
  std::uint64_t last_version = 0;
  int advanced = 0;
  int waited_for_writes = 0;
  for (int kill_number = 0; kill_number < 100; ++kill_number) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) rewrite_forever(progress[1]);
    ::close(progress[1]);
    // Let the writer complete a few writes, so kills land in every phase of one, then strike.
    int waited = writes_before(random);
    if (waited > 0) ++waited_for_writes;
    char byte;
    for (int i = 0; i < waited; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    ::close(progress[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    SCOPED_TRACE(kill_number);
    std::string bytes = read_bytes(store());
    std::optional<PrefsMap> entries = prefs_parse(bytes);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(prefs_format(*entries), bytes);
    EXPECT_EQ((*entries)["keep"], "this stays");
    auto state = entries->find("state");
    if (state == entries->end()) {
      ASSERT_EQ(last_version, 0u);  // nothing written yet
      ASSERT_EQ(waited, 0);
      continue;
    }
    EXPECT_EQ(entries->size(), 2u);
    std::optional<std::uint64_t> version = state_version(state->second);
    ASSERT_TRUE(version.has_value());
    ASSERT_GE(*version, last_version + static_cast<std::uint64_t>(waited));
    if (*version > last_version) ++advanced;
    last_version = *version;
  }
  EXPECT_GE(advanced, waited_for_writes);
  EXPECT_GT(waited_for_writes, 30);
}

// Each writer replaces the whole file with its own content; a reader must only ever see one
// writer's complete file, never a mixture of two.
TEST_F(PrefsCrash, TwoProcessesSavingAtOnceNeverMixTheirFiles) {
  ASSERT_TRUE(prefs_save({{"writer", "none"}}));
  // Bodies of different lengths, so that one writer's bytes over the other's would show.
  auto body = [](const std::string& writer) {
    return std::string(writer == "a" ? 64 * 1024 : 24 * 1024, writer[0]);
  };
  auto start_writer = [&body](const std::string& name) {
    pid_t child = ::fork();
    if (child == 0) {
      const PrefsMap entries = {{"writer", name}, {"body", body(name)}};
      for (;;) prefs_save(entries);
    }
    return child;
  };
  pid_t first = start_writer("a");
  pid_t second = start_writer("b");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  int reads = 0;
  bool mixed = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until && !mixed) {
    PrefsMap entries = prefs_load();
    const std::string& writer = entries["writer"];
    if (writer == "none") continue;
    ++reads;
    mixed =
        entries.size() != 2 || (writer != "a" && writer != "b") || entries["body"] != body(writer);
  }
  for (pid_t child : {first, second}) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  EXPECT_FALSE(mixed);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace qor_part_preferences::prefs_crash_test
