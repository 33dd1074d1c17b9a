// Several processes sharing one store: none loses another's keys, and what a killed writer
// leaves behind is cleared by the next write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "faulty_fs.hpp"
#include "file/store_lock_impl.hpp"
#include "prefs_fixture.hpp"
#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_part_preferences::prefs_processes_test {
namespace {

using test_support::PrefsTest;
using PrefsProcesses = PrefsTest;

// Forks a child that runs `body` and exits with its result, skipping the parent's exit work.
template <class F>
pid_t fork_child(F body) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  return child;
}

int exit_status(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(PrefsProcesses, ProcessesWritingAtOnceKeepEveryKey) {
  constexpr int kWriters = 6;
  constexpr int kKeysEach = 20;
  ASSERT_TRUE(prefs_set("before", "kept"));
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(fork_child([&] {
      ::close(start[1]);
      char go;
      if (::read(start[0], &go, 1) != 0) return 100;  // released together when the pipe closes
      int failed = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        if (!prefs_set(fmt::format("w{}.k{}", w, k), std::to_string(k))) ++failed;
      }
      return failed;
    }));
    ASSERT_GT(writers.back(), 0);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t writer : writers) EXPECT_EQ(exit_status(writer), 0) << "calls that failed";

  PrefsMap expected = {{"before", "kept"}};
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) expected[fmt::format("w{}.k{}", w, k)] = std::to_string(k);
  }
  const PrefsMap entries = prefs_load();
  std::vector<std::string> lost;
  for (const auto& [key, value] : expected) {
    auto found = entries.find(key);
    if (found == entries.end() || found->second != value) lost.push_back(key);
  }
  EXPECT_EQ(lost, std::vector<std::string>{});
  EXPECT_EQ(entries.size(), expected.size());
}

// A change waits for the lock only so long; reads need none.
TEST_F(PrefsProcesses, AChangeThatCannotGetTheLockFailsAndSaysSo) {
  ASSERT_TRUE(prefs_set("k", "1"));
  int locked[2];
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = fork_child([&] {
    qor::Expected<qor::UniqueFd> lock = detail::lock_store_file(store());
    if (!lock) return 1;
    (void)!::write(locked[1], "l", 1);
    char byte;
    (void)!::read(release[0], &byte, 1);
    return 0;
  });
  ASSERT_GT(holder, 0);
  char byte;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  {
    test_support::FaultyFs fs({}, std::chrono::milliseconds(100));
    qor_testing::CaptureLog log;
    EXPECT_FALSE(prefs_set("k", "2"));
    EXPECT_FALSE(prefs_remove("k"));
    EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 2u);
    EXPECT_TRUE(log.contains("could not lock the preference store"));
    EXPECT_TRUE(log.contains("for more than 100 ms; the change of `k` is refused"));
    EXPECT_EQ(prefs_get("k"), "1");
  }
  ASSERT_EQ(::write(release[1], "r", 1), 1);
  EXPECT_EQ(exit_status(holder), 0);
  EXPECT_TRUE(prefs_set("k", "2"));
  EXPECT_EQ(prefs_get("k"), "2");
  for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);
}

// The pid of a process that has ended and been reaped.
pid_t dead_pid() {
  pid_t child = fork_child([] { return 0; });
  exit_status(child);
  return child;
}

// The names of the temporary files in the store's directory.
std::vector<std::string> temp_names(const std::vector<std::string>& names) {
  std::vector<std::string> temps;
  for (const std::string& name : names) {
    if (name.starts_with("test.app.store.tmp.")) temps.push_back(name);
  }
  return temps;
}

TEST_F(PrefsProcesses, TemporaryFilesOfDeadWritersAreRemovedByTheNextWrite) {
  ASSERT_TRUE(prefs_set("keep", "1"));
  // Writers killed while their temporary file exists: each stops in the file's sync, the
  // moment of a write that takes longest.
  std::vector<std::string> left_before;
  for (int kill_number = 0; kill_number < 4; ++kill_number) {
    SCOPED_TRACE(kill_number);
    pid_t writer = fork_child([] {
      detail::StoreFs stalling = detail::system_store_fs();
      stalling.fsync = [](int) {
        for (;;) ::pause();
        return 0;
      };
      detail::swap_store_fs_for_tests(&stalling);
      prefs_set("state", "new");
      return 0;
    });
    ASSERT_GT(writer, 0);
    std::vector<std::string> temps;
    for (int wait = 0; wait < 5000; ++wait) {
      temps = temp_names(dir_names());
      if (temps.size() == 1 && temps != left_before) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // The writer's own file, and not its predecessor's: that one went with the writer's write.
    ASSERT_EQ(temps.size(), 1u);
    ASSERT_NE(temps, left_before);
    EXPECT_EQ(temp_names(dir_names()), temps);
    left_before = temps;
  }
  // Planted beside them: a file of a dead writer, the young file of a live process (kept), the
  // old file of a live process (its pid was reused: removed), and names that only look alike.
  pid_t live = fork_child([] {
    ::pause();
    return 0;
  });
  const std::string dead = fmt::format("test.app.store.tmp.{}.00000000000000ab", dead_pid());
  const std::string young = fmt::format("test.app.store.tmp.{}.00000000000000cd", live);
  const std::string old = fmt::format("test.app.store.tmp.{}.00000000000000ef", live);
  for (const std::string& name : {dead, young, old, std::string("test.app.store.tmp"),
                                  std::string("test.app.store.tmp.1.xyz")}) {
    write_bytes(prefs_dir() / name, "partial");
  }
  std::filesystem::create_directory(prefs_dir() / "test.app.store.tmp.1.0000000000000001");
  const timespec two_hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (prefs_dir() / old).c_str(), two_hours_ago, 0), 0);

  ASSERT_TRUE(prefs_set("after", "2"));
  std::vector<std::string> expected = {
      "test.app.store",           "test.app.store.lock",
      "test.app.store.tmp",       "test.app.store.tmp.1.0000000000000001",
      "test.app.store.tmp.1.xyz", young};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_names(), expected);
  EXPECT_EQ(prefs_get("keep"), "1");
  EXPECT_EQ(prefs_get("after"), "2");
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

}  // namespace
}  // namespace qor_part_preferences::prefs_processes_test
