// Every file the store writes beside itself is no more open than the store from the moment it has
// a name: whoever opens a file while its bits let them in keeps that open, and reads what is
// written into it later, whatever bits it is given then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "file/store_fs_impl.hpp"
#include "prefs_fixture.hpp"
#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences::prefs_modes_test {
namespace {

using test_support::PrefsTest;

// The bits of each file the store's calls give a name, read as the call returns: a file created by
// an open, or a file named by a link (a temporary file, or an unnamed spare through /proc).
class NamedModes {
 public:
  struct Named {
    std::string name;
    mode_t bits = 0;
  };

  NamedModes() : table_(detail::system_store_fs()) {
    table_.open = &watched_open;
    table_.linkat = &watched_linkat;
    {
      std::lock_guard guard(state().lock);
      state().named.clear();
    }
    previous_ = detail::swap_store_fs_for_tests(&table_);
  }
  ~NamedModes() { detail::swap_store_fs_for_tests(previous_); }
  NamedModes(const NamedModes&) = delete;
  NamedModes& operator=(const NamedModes&) = delete;

  std::vector<Named> named() const {
    std::lock_guard guard(state().lock);
    return state().named;
  }

 private:
  struct State {
    std::mutex lock;
    std::vector<Named> named;
  };
  static State& state() {
    static State kept;
    return kept;
  }

  static void note(const char* path) {
    struct stat info {};
    if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return;
    std::lock_guard guard(state().lock);
    state().named.push_back({std::filesystem::path(path).filename().native(), info.st_mode & 0777});
  }

  static int watched_open(const char* path, int flags, mode_t mode) {
    struct stat before {};
    const bool made = (flags & O_CREAT) != 0 && ::lstat(path, &before) != 0;
    const int fd = detail::system_store_fs().open(path, flags, mode);
    if (fd >= 0 && made) note(path);
    return fd;
  }

  static int watched_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    const int done = detail::system_store_fs().linkat(from_dir, from, to_dir, to, flags);
    if (done == 0) note(to);
    return done;
  }

  detail::StoreFs table_;
  const detail::StoreFs* previous_ = nullptr;
};

class PrefsModes : public PrefsTest {
 protected:
  PrefsModes() : umask_(::umask(022)) {}
  ~PrefsModes() override { ::umask(umask_); }

  mode_t bits_of(const std::filesystem::path& path) const {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
  }

  mode_t umask_;
};

// A large value: its store is replaced through a spare, an unnamed file made ahead.
std::string large_value(char mark) { return std::string(std::size_t{3} << 19, mark); }

TEST_F(PrefsModes, NoFileTheStoreWritesIsNamedLooserThanTheStore) {
  struct Case {
    std::string name;
    mode_t store_bits;
    std::string value;  // written once the store has its bits
  };
  for (const Case& c :
       {Case{"a small store", 0600, "2"}, Case{"a large store", 0600, large_value('b')},
        Case{"a large store its group reads", 0640, large_value('c')}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(prefs_dir());
    ASSERT_TRUE(prefs_set("key", c.value == "2" ? "1" : large_value('a')));
    ASSERT_EQ(::chmod(store().c_str(), c.store_bits), 0);
    ASSERT_EQ(::chmod((store().native() + ".lock").c_str(), 0644),
              0);            // as an older writer left it
    prefs_prepare_change();  // a large store's spare, as after a start
    NamedModes modes;
    ASSERT_TRUE(prefs_set("key", c.value));
    ASSERT_TRUE(prefs_set("other", "1"));
    ASSERT_FALSE(modes.named().empty());
    for (const NamedModes::Named& named : modes.named()) {
      EXPECT_EQ(named.bits & ~c.store_bits, 0u)
          << named.name << " named with " << std::oct << named.bits;
    }
    EXPECT_EQ(bits_of(store()), c.store_bits);
    EXPECT_EQ(bits_of(store().native() + ".lock"), c.store_bits);
  }
}

// The files kept beside the store (lines that are not text, lists the store cannot hold) and a
// lock file made afresh.
TEST_F(PrefsModes, FilesBesideAPrivateStoreArePrivateFromTheirNaming) {
  write_bytes(store(), "good=1\nbad=\xFF\n");
  ASSERT_EQ(::chmod(store().c_str(), 0600), 0);
  NamedModes modes;
  ASSERT_TRUE(prefs_set("good", "2"));  // the line of bad bytes goes to "<store>.corrupt"
  ASSERT_EQ(prefs_write_beside("list.unreadable.1", "\xFF\xFE"), BesideWrite::Written);
  const std::vector<NamedModes::Named> named = modes.named();
  ASSERT_GE(named.size(), 4u);  // the lock, two temporary files and the file beside
  for (const NamedModes::Named& each : named) {
    EXPECT_EQ(each.bits & 077, 0u) << each.name << " named with " << std::oct << each.bits;
  }
  for (const std::string suffix : {".lock", ".corrupt", ".list.unreadable.1"}) {
    EXPECT_EQ(bits_of(store().native() + suffix), 0600u) << suffix;
  }
}

// A lock file is only narrowed: the owner keeps the read and write that locking needs, even
// beside a store it cannot write, and a store more open than the lock does not widen it.
TEST_F(PrefsModes, TheLockFileKeepsWhatLockingNeeds) {
  struct Case {
    mode_t store_bits;
    mode_t lock_before;
    mode_t lock_after;
  };
  for (const Case& c : {Case{0444, 0644, 0644}, Case{0400, 0644, 0600}, Case{0644, 0600, 0600},
                        Case{0660, 0666, 0660}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.store_bits << " " << c.lock_before);
    std::filesystem::remove_all(prefs_dir());
    ASSERT_TRUE(prefs_set("key", "1"));
    ASSERT_EQ(::chmod((store().native() + ".lock").c_str(), c.lock_before), 0);
    ASSERT_EQ(::chmod(store().c_str(), c.store_bits), 0);
    ASSERT_TRUE(prefs_set("key", "2"));
    EXPECT_EQ(bits_of(store().native() + ".lock"), c.lock_after);
    EXPECT_EQ(bits_of(store()), c.store_bits);
  }
}

}  // namespace
}  // namespace qor_part_preferences::prefs_modes_test
