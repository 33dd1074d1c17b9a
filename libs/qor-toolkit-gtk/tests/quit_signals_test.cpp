// SIGTERM, SIGINT and SIGHUP quit the application while they are watched and do nothing after,
// with no moment of their default action between two runs, and a program started after a run
// gets their default actions.
#include "app/quit_signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/capture_log.hpp"

extern char** environ;

namespace qor_toolkit_gtk::quit_signals_test {
namespace {

using namespace std::chrono_literals;

struct Named {
  int number;
  const char* name;
};
constexpr Named kQuitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

qor_core::GRef<GApplication> plain_application() {
  return qor_core::GRef<GApplication>::adopt(g_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
}

// Runs the default main context's ready sources until `done` answers true (at most 10 s).
template <class Done>
bool dispatch_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

void dispatch_ready() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The signals a new program ignores and catches as it starts ("SigIgn" and "SigCgt" of its
// /proc status), read by /bin/cat started from this process.
struct ChildSignals {
  std::uint64_t ignored = ~std::uint64_t{0};
  std::uint64_t caught = ~std::uint64_t{0};
};

ChildSignals child_signals() {
  ChildSignals found;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return found;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
  std::string program = "/bin/cat";
  std::string status = "/proc/self/status";
  char* argv[] = {program.data(), status.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  while (spawned == 0 && (count = ::read(ends[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(ends[0]);
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  for (const std::string& line : qor::lines(text)) {
    for (auto [field, slot] : {std::pair{"SigIgn:", &found.ignored}, {"SigCgt:", &found.caught}}) {
      if (!line.starts_with(field)) continue;
      const std::optional<std::uint64_t> mask =
          qor::parse_int<std::uint64_t>(qor::trim_ws(line.substr(std::string(field).size())), 16);
      if (mask) *slot = *mask;
    }
  }
  return found;
}

std::uint64_t bit_of(int number) { return std::uint64_t{1} << (number - 1); }

void (*handler_of(int number))(int) {
  struct sigaction current {};
  ::sigaction(number, nullptr, &current);
  return current.sa_handler;
}

TEST(QuitSignals, EachQuitsTheApplicationWhileItIsWatched) {
  const qor_core::GRef<GApplication> application = plain_application();
  for (const Named& signal : kQuitSignals) {
    SCOPED_TRACE(signal.name);
    const qor_testing::CaptureLog log;
    const std::string line = fmt::format("INFO  qor_toolkit_gtk: {} received; quitting", signal.name);
    {
      const QuitSignals watch(application.get());
      ASSERT_EQ(::raise(signal.number), 0);
      EXPECT_TRUE(dispatch_until([&] { return log.contains(line); })) << ::testing::PrintToString(log.lines());
    }
    EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  }
}

// A storm of quit signals (a script sending them in a loop) gives two lines, not one a signal.
TEST(QuitSignals, AStormOfThemIsLoggedOnceAndCounted) {
  const qor_core::GRef<GApplication> application = plain_application();
  const qor_testing::CaptureLog log;
  constexpr int kSent = 300;
  {
    const QuitSignals watch(application.get());
    for (int sent = 0; sent < kSent; ++sent) {
      ASSERT_EQ(::raise(kQuitSignals[sent % 3].number), 0);
    }
    EXPECT_TRUE(dispatch_until(
        [&] { return log.contains("INFO  qor_toolkit_gtk: SIGTERM received; quitting"); }));
    dispatch_ready();
  }
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "INFO  qor_toolkit_gtk: SIGTERM received; quitting",
                fmt::format("INFO  qor_toolkit_gtk: {} more quit signals received while quitting",
                            kSent - 1)}));
}

TEST(QuitSignals, AfterTheWatchTheyDoNothingAndAProgramStartedGetsTheirDefaults) {
  const qor_core::GRef<GApplication> application = plain_application();
  { const QuitSignals watch(application.get()); }
  const qor_testing::CaptureLog log;
  for (const Named& signal : kQuitSignals) {
    SCOPED_TRACE(signal.name);
    EXPECT_NE(handler_of(signal.number), SIG_DFL);
    EXPECT_NE(handler_of(signal.number), SIG_IGN);
    ASSERT_EQ(::raise(signal.number), 0);  // this process lives on
  }
  dispatch_ready();
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  // Neither ignored nor caught by a program this one starts.
  const ChildSignals child = child_signals();
  for (const Named& signal : kQuitSignals) {
    SCOPED_TRACE(signal.name);
    EXPECT_EQ(child.ignored & bit_of(signal.number), 0u) << std::hex << child.ignored;
    EXPECT_EQ(child.caught & bit_of(signal.number), 0u) << std::hex << child.caught;
  }
  // A signal that came between two watches does not quit the next run.
  ASSERT_EQ(::raise(SIGTERM), 0);
  {
    const QuitSignals watch(application.get());
    dispatch_ready();
  }
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

// Signals sent all along while runs start and end one after the other: none finds its default
// action, which would end this process.
TEST(QuitSignals, RunsOneAfterTheOtherLeaveNoMomentOfTheDefaultAction) {
  const qor_core::GRef<GApplication> application = plain_application();
  { const QuitSignals watch(application.get()); }
  const qor_testing::CaptureLog log;  // the quits the watches see
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    while (sending.load()) {
      for (const Named& signal : kQuitSignals) ::kill(::getpid(), signal.number);
    }
  });
  for (int run = 0; run < 300; ++run) {
    const QuitSignals watch(application.get());
    dispatch_ready();
  }
  sending.store(false);
  sender.join();
  for (const Named& signal : kQuitSignals) EXPECT_NE(handler_of(signal.number), SIG_DFL);
}

}  // namespace
}  // namespace qor_toolkit_gtk::quit_signals_test
