// A large store's next change writes into a file made ready while nothing waited, whose pages
// are in memory, from memory the kernel has copied into before: the first change after a start
// as much as one right after another. The file is named only by that change, which goes on as
// any other: whole text, sync, rename.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "faulty_fs.hpp"
#include "prefs_fixture.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/capture_log.hpp"
#include "watched_writes.hpp"

namespace qor_part_preferences::prefs_spare_test {
namespace {

using test_support::FaultyFs;
using test_support::PrefsTest;
using test_support::WatchedWrites;
using PrefsSpare = PrefsTest;

// A value that makes a store of more than 1 MiB, different for each `mark`. Texts of that size are
// compared with ==: a failed EXPECT_EQ would print them whole.
std::string large_value(char mark, std::size_t bytes = std::size_t{3} << 19) {
  return std::string(bytes, mark);
}

ino_t inode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(PrefsSpare, AChangeOfALargeStoreWritesIntoPagesInMemoryFromMemoryMetBefore) {
  struct Case {
    std::string name;
    bool made_by_hand;  // written before the start, rather than by a change of this process
  };
  for (const Case& c : {Case{"the first change after a start, made ready", true},
                        Case{"a change after a change", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(prefs_dir());
    WatchedWrites writes;
    if (c.made_by_hand) {
      write_bytes(store(), "big=" + large_value('a') + "\n");
      ASSERT_EQ(prefs_get("small"), std::nullopt);  // the start's read
      prefs_prepare_change();
    } else {
      ASSERT_TRUE(prefs_set("big", large_value('a')));
    }
    ASSERT_TRUE(prefs_set("big", large_value('b')));
    ASSERT_FALSE(writes.pages_in_memory().empty());
    EXPECT_EQ(writes.pages_in_memory().back(), 1.0);
    EXPECT_EQ(writes.text_met().back(), 1.0);
    EXPECT_TRUE(read_bytes(store()) == "big=" + large_value('b') + "\n");
    // Named only by the change, and renamed over the store by it.
    EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.lock"}));
  }
}

// The store holds exactly the text written, however it compares with the room made for it, and
// keeps its permission bits.
TEST_F(PrefsSpare, TheStoreHoldsTheTextWhateverTheRoomMadeForIt) {
  struct Case {
    std::string name;
    std::size_t bytes;
  };
  for (const Case& c : {Case{"shorter", 100}, Case{"about as long", std::size_t{3} << 19},
                        Case{"far longer", std::size_t{3} << 20}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(prefs_dir());
    ASSERT_TRUE(prefs_set("big", large_value('a')));
    ASSERT_EQ(::chmod(store().c_str(), 0600), 0);
    ASSERT_TRUE(prefs_set("big", large_value('c', c.bytes)));
    ASSERT_TRUE(prefs_set("other", "1"));
    EXPECT_TRUE(read_bytes(store()) == "big=" + large_value('c', c.bytes) + "\nother=1\n");
    EXPECT_TRUE(prefs_get("big") == large_value('c', c.bytes));
    struct stat info {};
    ASSERT_EQ(::stat(store().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_F(PrefsSpare, AFailedWriteIntoTheSpareLeavesTheOldStore) {
  const std::vector<FaultyFs::Script> cases = {
      {.fail_op = "write", .error = ENOSPC},
      {.fail_op = "write", .fail_from = 2, .error = EIO, .most_written = 4096},
      {.fail_op = "fsync", .error = EIO},
      {.fail_op = "rename", .error = ENOSPC},
  };
  for (const FaultyFs::Script& script : cases) {
    SCOPED_TRACE(script.fail_op + " from call " + std::to_string(script.fail_from));
    std::filesystem::remove_all(prefs_dir());
    ASSERT_TRUE(prefs_set("big", large_value('a')));
    const std::string old_file = read_bytes(store());
    qor_testing::CaptureLog log;
    {
      FaultyFs fs(script);
      EXPECT_FALSE(prefs_set("big", large_value('b')));
    }
    EXPECT_TRUE(read_bytes(store()) == old_file);
    EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.lock"}));
    ASSERT_TRUE(prefs_set("big", large_value('c')));
    EXPECT_TRUE(read_bytes(store()) == "big=" + large_value('c') + "\n");
  }
}

// A child forked once the spare was made shares its descriptor: were both to write into it, the
// second would write into the store the first had put in place, and its rename of a second name
// of that file would do nothing.
TEST_F(PrefsSpare, AForkedChildNeverWritesIntoItsParentsSpare) {
  ASSERT_TRUE(prefs_set("big", large_value('a')));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(prefs_set("big", large_value('b')) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const ino_t childs = inode_of(store());
  ASSERT_TRUE(prefs_set("big", large_value('c')));
  EXPECT_NE(inode_of(store()), childs);
  EXPECT_TRUE(read_bytes(store()) == "big=" + large_value('c') + "\n");
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.lock"}));
}

// The descriptors of this process open on unnamed files in `dir`: the spares.
int unnamed_files_in(const std::filesystem::path& dir) {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ignored);
    if (target.native().starts_with(dir.native() + "/#")) ++count;
  }
  return count;
}

// A store past the size limit is never rewritten, so no spare is made for it: a start would
// otherwise make a file of more than its size and read all of it into memory.
TEST_F(PrefsSpare, NoSpareIsMadeForAStoreThatCannotBeSaved) {
  struct Case {
    std::string name;
    std::uint64_t bytes;
    int spares;
  };
  for (const Case& c : {Case{"over the limit", (std::uint64_t{64} << 20) + 1, 0},
                        Case{"a large store within it", std::uint64_t{2} << 20, 1}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(prefs_dir());
    std::filesystem::create_directories(prefs_dir());
    // Sparse: no disk block is written for it.
    write_bytes(store(), "big=");
    std::filesystem::resize_file(store(), c.bytes);
    (void)prefs_get("big");  // the start's read
    prefs_prepare_change();
    EXPECT_EQ(unnamed_files_in(prefs_dir()), c.spares);
  }
}

}  // namespace
}  // namespace qor_part_preferences::prefs_spare_test
