/*
 * Checks how the server's settings are read from the environment and what a start does with them.
 * server_env() turns the port and token variables into settings or nothing,
 * start_script_from_env() acts on them, and start_server_thread() takes the launching function as
 * an argument so that a failing launch can be played. A start is observed from outside, by
 * comparing the process's thread ids and open descriptors under /proc/self before and after, and
 * refusals are read from the captured log.
 */
#include "server/server_env.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qor_script/startup.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_script::server_env_test {
namespace {

// Gives an empty set when the directory cannot be opened. Names are copied out at once, because
// the entry returned by readdir may be overwritten by the next call.
std::set<std::string> entries_in(const char* directory) {
  std::set<std::string> names;
  DIR* listing = ::opendir(directory);
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    // Leaves out "." and "..", which are not threads or descriptors.
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  }
  ::closedir(listing);
  return names;
}

// The process's threads by id: a thread an earlier test left may end at any time, so a start
// is seen as the ids that came, not as a count.
std::set<std::string> thread_ids() { return entries_in("/proc/self/task"); }
// Listing the directory takes a descriptor itself, so the count is one too high, by the same
// amount before and after.
std::size_t open_descriptors() { return entries_in("/proc/self/fd").size(); }

// Counts ids that are new and ignores those that went: from 10 and 11 to 10 and 12 gives 1, where
// comparing the sizes would give 0.
std::size_t threads_came(const std::set<std::string>& before) {
  std::size_t came = 0;
  for (const std::string& id : thread_ids()) came += before.contains(id) ? 0 : 1;
  return came;
}

TEST(ServerEnv, ReadsThePortAndTheToken) {
  struct Case {
    // No value means that the variable is unset, which is a different case from one set to an
    // empty string.
    std::optional<std::string> port;
    std::optional<std::string> token;
    std::optional<ServerEnv> expected;
  };
  // The port is decimal, so "007" is 7, with at most one leading plus; a minus is refused even
  // before zero. Blanks around the port are not trimmed.
  const std::vector<Case> cases = {
      {"4567", "t", ServerEnv{4567, "t"}},
      {"+4567", "t", ServerEnv{4567, "t"}},
      {"0", "t", ServerEnv{0, "t"}},
      {"007", "t", ServerEnv{7, "t"}},
      {"65535", "t", ServerEnv{65535, "t"}},
      {"65536", "t", std::nullopt},
      {"-1", "t", std::nullopt},
      {"-0", "t", std::nullopt},
      {"", "t", std::nullopt},
      {" 4567", "t", std::nullopt},
      {"4567 ", "t", std::nullopt},
      {"+", "t", std::nullopt},
      {"++1", "t", std::nullopt},
      {"0x10", "t", std::nullopt},
      {"4567", std::nullopt, std::nullopt},
      {std::nullopt, "t", std::nullopt},
      {"4567", "\xff", std::nullopt},  // not UTF-8
      {"\xff", "t", std::nullopt},
      {"4567", "t\u00e9", ServerEnv{4567, "t\u00e9"}},
      {"4567", " t ", ServerEnv{4567, " t "}},  // blanks around a token are part of it
  };
  for (const Case& c : cases) {
    // A fresh scope for every row, with both variables either set or unset, so no row sees what
    // another one left.
    qor_testing::ScopedEnv env;
    c.port ? env.set("QORSCRIPT_PORT", *c.port) : env.unset("QORSCRIPT_PORT");
    c.token ? env.set("QORSCRIPT_TOKEN", *c.token) : env.unset("QORSCRIPT_TOKEN");
    EXPECT_EQ(server_env(), c.expected)
        << c.port.value_or("(unset)") << " " << c.token.value_or("(unset)");
  }
}

TEST(ServerStartup, WithoutTheVariablesNothingStartsAndNothingIsLogged) {
  struct Case {
    std::optional<std::string> port;
    std::optional<std::string> token;
  };
  // A missing variable and an unusable port are both passed over in silence; an empty token with a
  // good port is the case that gets logged, in the next test.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"4567", std::nullopt},
      {std::nullopt, "t"},
      {"70000", "t"},
      {"", "t"},
      {" 1", "t"},
  };
  // The log and both snapshots are taken before the loop and checked after it, so they cover all
  // the rows together.
  const qor_testing::CaptureLog log;
  const std::set<std::string> threads = thread_ids();
  const std::size_t descriptors = open_descriptors();
  for (const Case& c : cases) {
    qor_testing::ScopedEnv env;
    // Cleared so that values in the environment the tests are run from cannot affect the result.
    env.unset("QOR_RECORD").unset("QOR_LOG_ACTIONS");
    c.port ? env.set("QORSCRIPT_PORT", *c.port) : env.unset("QORSCRIPT_PORT");
    c.token ? env.set("QORSCRIPT_TOKEN", *c.token) : env.unset("QORSCRIPT_TOKEN");
    start_script_from_env();
  }
  EXPECT_EQ(threads_came(threads), 0u);
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(log.lines().empty());
}

// Anyone on the machine could drive a server that takes the empty token, or one of blanks alone,
// or one of characters that show nothing.
TEST(ServerStartup, AnEmptyTokenStartsNoServerAndSaysWhy) {
  // Besides ordinary blanks the list has an ideographic space, zero-width characters, the blank
  // Braille pattern and a combining accent with no letter to sit on, alone and mixed.
  for (const std::string token : {"", " ", "\t \n", "\u3000", "\u200B", "\u200B\u200B",
                                  " \u2060\uFEFF", "\u2800", "\u0301", " \u0301\u2800"}) {
    const qor_testing::CaptureLog log;
    qor_testing::ScopedEnv env;
    env.unset("QOR_RECORD").unset("QOR_LOG_ACTIONS");
    // The port is a good one, so the token is the sole reason for the refusal.
    env.set("QORSCRIPT_PORT", "+0").set("QORSCRIPT_TOKEN", token);
    std::thread([] {}).join();
    const std::set<std::string> threads = thread_ids();
    EXPECT_EQ(server_env(), std::nullopt) << "token \"" << token << "\"";
    start_script_from_env();
    EXPECT_EQ(threads_came(threads), 0u) << "token \"" << token << "\"";
    // One error comes from the direct call of server_env() and one from the start, which reads the
    // variables again. The log is made anew for every token, so the counts do not add up over the
    // loop.
    ASSERT_EQ(log.count(qor::Level::Error, "qor_script"), 2u) << "token \"" << token << "\"";
    EXPECT_TRUE(log.contains("qor-script: QORSCRIPT_TOKEN is empty — automation is not started"));
  }
}

TEST(ServerStartup, APortAndATokenStartOneServerThread) {
  qor_testing::ScopedEnv env;
  // Port 0 lets the system pick a free port, so the test cannot collide with a port in use.
  env.set("QORSCRIPT_PORT", "+0").set("QORSCRIPT_TOKEN", "t");
  // A sanitizer runtime starts a helper thread along with the first thread a program makes.
  std::thread([] {}).join();
  const std::set<std::string> threads = thread_ids();
  start_script_from_env();
  // Nothing here stops the server, so its thread may still be there when later tests take their
  // own snapshots.
  EXPECT_EQ(threads_came(threads), 1u);
}

TEST(ServerStartup, AThreadThatCannotStartIsLoggedAndTheProgramGoesOn) {
  const qor_testing::CaptureLog log;
  // Starts as true so that the false checked below must come from the call.
  bool started = true;
  // Throws what std::thread throws when the system has no thread to give, without having to
  // exhaust the machine.
  EXPECT_NO_THROW(started = start_server_thread(ServerEnv{4567, "t"}, [](std::function<void()>) {
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                  }));
  EXPECT_FALSE(started);
  ASSERT_EQ(log.count(qor::Level::Error, "qor_script"), 1u);
  // Only the fixed start of the message is checked, since the error's own text varies between
  // platforms.
  EXPECT_TRUE(log.contains("qor-script: could not start the server thread: "));
}

}  // namespace
}  // namespace qor_script::server_env_test
