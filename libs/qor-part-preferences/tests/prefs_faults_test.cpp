// The store when the system fails it: a failed step of a write leaves the old file whole and is
// reported; a completed rename is a save, whatever follows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faulty_fs.hpp"
#include "prefs_fixture.hpp"
#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_part_preferences::prefs_faults_test {
namespace {

using test_support::FaultyFs;
using test_support::PrefsTest;
using PrefsFaults = PrefsTest;

constexpr std::string_view kTarget = "qor_part_preferences::prefs_file";

// One failing system call and the warning it must be reported with.
struct FaultCase {
  std::string name;
  FaultyFs::Script script;
  std::string warning;
};

void expect_last_refusal_tells(const std::string& warning) {
  const std::optional<std::string> refusal = prefs_last_refusal();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find(warning), std::string::npos) << *refusal;
}

TEST_F(PrefsFaults, AFailedStepOfAWriteLeavesTheOldFileAndIsReported) {
  const std::vector<FaultCase> cases = {
      {"temporary file",
       {.fail_op = "open", .error = ENOSPC, .open_only = ".tmp."},
       "creating a temporary file failed: No space left on device"},
      {"write", {.fail_op = "write", .error = ENOSPC}, "write failed: No space left on device"},
      {"short write, then an error",
       {.fail_op = "write", .fail_from = 2, .error = EIO, .most_written = 3},
       "write failed: Input/output error"},
      {"fsync", {.fail_op = "fsync", .error = EIO}, "fsync failed: Input/output error"},
      {"rename", {.fail_op = "rename", .error = ENOSPC}, "rename failed: No space left on device"},
      {"lock file",
       {.fail_op = "open", .error = EACCES, .open_only = ".lock"},
       "could not lock the preference store"},
  };
  const std::string old_file = "keep=1\nother=2\n";
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(store(), old_file);
    qor_testing::CaptureLog log;
    {
      FaultyFs fs(c.script);
      EXPECT_FALSE(prefs_set("new", "3"));
      // The reason is kept for a caller that tells the user.
      expect_last_refusal_tells(c.warning);
      EXPECT_FALSE(prefs_remove("keep"));
      EXPECT_FALSE(prefs_save({{"k", "v"}}));
    }
    EXPECT_EQ(read_bytes(store()), old_file);
    ASSERT_TRUE(prefs_set("keep", "1"));
    EXPECT_EQ(prefs_last_refusal(), std::nullopt);
    EXPECT_EQ(log.count(qor::Level::Warn, kTarget), 3u);
    EXPECT_TRUE(log.contains(c.warning));
    // No temporary file is left behind.
    std::vector<std::string> names = dir_names();
    std::erase(names, "test.app.store.lock");
    EXPECT_EQ(names, std::vector<std::string>{"test.app.store"});
    EXPECT_EQ(prefs_get("keep"), "1");
  }
}

TEST_F(PrefsFaults, ShortWritesStillWriteTheWholeFile) {
  FaultyFs fs({.most_written = 3});
  const std::string value(1000, 'v');
  ASSERT_TRUE(prefs_set("k", value));
  EXPECT_EQ(read_bytes(store()), "k=" + value + "\n");
  EXPECT_GT(fs.calls("write"), 300);
}

// Once the rename is done the new file is the store; a directory that then cannot be synced
// is worth a warning, not a failure the caller would act on.
TEST_F(PrefsFaults, ASaveWhoseRenameSucceededIsReportedAsSaved) {
  ASSERT_TRUE(prefs_set("k", "old"));
  qor_testing::CaptureLog log;
  FaultyFs fs({.fail_op = "fsync", .fail_from = 2, .error = EIO});  // the file's sync passes
  EXPECT_TRUE(prefs_set("k", "new"));
  EXPECT_EQ(read_bytes(store()), "k=new\n");
  EXPECT_EQ(log.count(qor::Level::Warn, kTarget), 1u);
  EXPECT_TRUE(log.contains("was saved, but its directory could not be synced: Input/output error"));
}

TEST_F(PrefsFaults, AStoreThatFailsToReadIsNeverRewritten) {
  const std::string old_file = "keep=1\n";
  write_bytes(store(), old_file);
  qor_testing::CaptureLog log;
  FaultyFs fs({.fail_op = "read", .error = EIO});
  EXPECT_EQ(prefs_get("keep"), std::nullopt);
  EXPECT_FALSE(prefs_set("k", "v"));
  EXPECT_EQ(read_bytes(store()), old_file);
  EXPECT_TRUE(log.contains("could not read the preference store"));
  EXPECT_TRUE(log.contains("Input/output error"));
}

// Reads in a row parse the file once while it stays the same, and any change is seen: a new
// file, or one rewritten in place with the same size and its old modification time.
TEST_F(PrefsFaults, ReadsTheFileAgainOnlyWhenItChanged) {
  write_bytes(store(), "k=1\n");
  FaultyFs fs({.clock_ahead = 3600});  // every file looks long settled
  EXPECT_EQ(prefs_get("k"), "1");
  const int reads = fs.calls("read");
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(prefs_contains("k"));
  EXPECT_EQ(prefs_load(), (PrefsMap{{"k", "1"}}));
  EXPECT_EQ(prefs_get("k"), "1");
  EXPECT_EQ(fs.calls("read"), reads);

  struct stat before;
  ASSERT_EQ(::stat(store().c_str(), &before), 0);
  // Past the tick of the file's times, so that the change time the clock cannot fake differs.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  write_bytes(store(), "k=2\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, store().c_str(), times, 0), 0);
  EXPECT_EQ(prefs_get("k"), "2");

  ASSERT_TRUE(prefs_set("k", "3"));  // a new file of this process
  EXPECT_EQ(prefs_get("k"), "3");
  EXPECT_GT(fs.calls("read"), reads);
}

// An append that fails leaves the file as it was, with no part of the line in it, and is
// reported; the next change writes it again.
TEST_F(PrefsFaults, AFailedAppendLeavesTheOldFileAndIsReported) {
  const std::vector<FaultCase> cases = {
      {"write", {.fail_op = "write", .error = ENOSPC}, "append failed: No space left on device"},
      {"short write, then an error",
       {.fail_op = "write", .fail_from = 2, .error = EIO, .most_written = 3},
       "append failed: Input/output error"},
      {"fsync", {.fail_op = "fsync", .error = EIO}, "fsync failed: Input/output error"},
  };
  const std::string old_file = "keep=1\nother=2\n";
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(store(), old_file);
    qor_testing::CaptureLog log;
    {
      FaultyFs fs(c.script);
      EXPECT_FALSE(prefs_set_appended("section", "items"));
      expect_last_refusal_tells(c.warning);
    }
    EXPECT_EQ(read_bytes(store()), old_file);
    EXPECT_EQ(prefs_get("section"), std::nullopt);
    ASSERT_TRUE(prefs_set_appended("section", "items"));
    EXPECT_EQ(read_bytes(store()), old_file + "#appended\nsection=items\n");
  }
}

// A store past 1 MiB is not kept between operations (an application holds what it read in its
// own form): every operation reads the file again, and each still sees the store as it is,
// changes included.
}  // namespace
}  // namespace qor_part_preferences::prefs_faults_test
