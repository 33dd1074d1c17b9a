#include "server/server_env.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <optional>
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

std::size_t entries_in(const char* directory) {
  std::size_t count = 0;
  DIR* listing = ::opendir(directory);
  if (listing == nullptr) return 0;
  while (const dirent* entry = ::readdir(listing)) count += entry->d_name[0] != '.';
  ::closedir(listing);
  return count;
}

std::size_t thread_count() { return entries_in("/proc/self/task"); }
std::size_t open_descriptors() { return entries_in("/proc/self/fd"); }

TEST(ServerEnv, ReadsThePortAndTheToken) {
  struct Case {
    std::optional<std::string> port;
    std::optional<std::string> token;
    std::optional<ServerEnv> expected;
  };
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
  };
  for (const Case& c : cases) {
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
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"4567", std::nullopt},
      {std::nullopt, "t"},
      {"70000", "t"},
      {"", "t"},
      {" 1", "t"},
  };
  const qor_testing::CaptureLog log;
  const std::size_t threads = thread_count();
  const std::size_t descriptors = open_descriptors();
  for (const Case& c : cases) {
    qor_testing::ScopedEnv env;
    env.unset("QOR_RECORD").unset("QOR_LOG_ACTIONS");
    c.port ? env.set("QORSCRIPT_PORT", *c.port) : env.unset("QORSCRIPT_PORT");
    c.token ? env.set("QORSCRIPT_TOKEN", *c.token) : env.unset("QORSCRIPT_TOKEN");
    start_script_from_env();
  }
  EXPECT_EQ(thread_count(), threads);
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(log.lines().empty());
}

// Anyone on the machine could drive a server that takes the empty token.
TEST(ServerStartup, AnEmptyTokenStartsNoServerAndSaysWhy) {
  const qor_testing::CaptureLog log;
  qor_testing::ScopedEnv env;
  env.unset("QOR_RECORD").unset("QOR_LOG_ACTIONS");
  env.set("QORSCRIPT_PORT", "+0").set("QORSCRIPT_TOKEN", "");
  std::thread([] {}).join();
  const std::size_t threads = thread_count();
  EXPECT_EQ(server_env(), std::nullopt);
  start_script_from_env();
  EXPECT_EQ(thread_count(), threads);
  ASSERT_EQ(log.count(qor::Level::Error, "qor_script"), 2u);
  EXPECT_TRUE(log.contains("QORSCRIPT_TOKEN is empty"));
}

TEST(ServerStartup, APortAndATokenStartOneServerThread) {
  qor_testing::ScopedEnv env;
  env.set("QORSCRIPT_PORT", "+0").set("QORSCRIPT_TOKEN", "t");
  // A sanitizer runtime starts a helper thread along with the first thread a program makes.
  std::thread([] {}).join();
  const std::size_t threads = thread_count();
  start_script_from_env();
  EXPECT_EQ(thread_count(), threads + 1);
}

TEST(ServerStartup, AThreadThatCannotStartIsLoggedAndTheProgramGoesOn) {
  const qor_testing::CaptureLog log;
  bool started = true;
  EXPECT_NO_THROW(started = start_server_thread(ServerEnv{4567, "t"}, [](std::function<void()>) {
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                  }));
  EXPECT_FALSE(started);
  ASSERT_EQ(log.count(qor::Level::Error, "qor_script"), 1u);
  EXPECT_TRUE(log.contains("qor-script: could not start the server thread: "));
}

}  // namespace
}  // namespace qor_script::server_env_test
