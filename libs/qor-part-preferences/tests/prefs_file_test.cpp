#include "qor_part_preferences/prefs_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prefs_fixture.hpp"
#include "qor/log.hpp"
#include "qor_core/app_dirs.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_part_preferences {
namespace {

using testing::PrefsTest;
using PrefsFile = PrefsTest;

TEST_F(PrefsFile, WritesKeysInByteOrderWhateverTheOrderOfTheSets) {
  for (const char* key : {"b", "a.b", "a", "B"}) ASSERT_TRUE(prefs_set(key, key));
  EXPECT_EQ(read_bytes(store()), "B=B\na=a\na.b=a.b\nb=b\n");
  EXPECT_EQ(prefs_get("a.b"), "a.b");
  EXPECT_EQ(prefs_get("c"), std::nullopt);
  EXPECT_TRUE(prefs_contains("a"));
  EXPECT_FALSE(prefs_contains("A"));
  // Every save replaced the store through its own temporary file and left none behind.
  EXPECT_EQ(dir_names(), std::vector<std::string>{"test.app.store"});
}

TEST_F(PrefsFile, KeysAndValuesWithEscapedCharactersSurviveUnchanged) {
  struct Case {
    std::string key, value, line;
  };
  const std::vector<Case> cases = {
      {"k=1\\", "v", "k\\e1\\\\=v\n"}, {"line", "one\ntwo\r\nthree", "line=one\\ntwo\\r\\nthree\n"},
      {"eq", "a=b", "eq=a\\eb\n"},     {"", "", "=\n"},
      {" a ", " b ", " a = b \n"},     {"uni", "é→\\", "uni=é→\\\\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(prefs_set(c.key, c.value));
    EXPECT_EQ(prefs_get(c.key), c.value);
    EXPECT_EQ(read_bytes(store()), c.line);
    ASSERT_TRUE(prefs_remove(c.key));
  }
}

TEST_F(PrefsFile, ReadsLinesAsTheFormatSays) {
  struct Case {
    std::string bytes;
    PrefsMap entries;
  };
  const std::vector<Case> cases = {
      {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"a=b=c\n", {{"a", "b=c"}}},
      {"=v\nk=\n", {{"", "v"}, {"k", ""}}},
      {" a = b \n", {{" a ", " b "}}},
      {"junk\n\n\r\nk=v\n", {{"k", "v"}}},
      {"k=1\nk=2\n", {{"k", "2"}}},
      {"x=\\x\\\ny=end\\", {{"x", "x"}, {"y", "end"}}},
      {"k=v\r", {{"k", "v\r"}}},  // a final piece without LF keeps its CR
      {"k=v\r\r\n", {{"k", "v\r"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(prefs_parse(c.bytes), c.entries);
    write_bytes(store(), c.bytes);
    EXPECT_EQ(prefs_load(), c.entries);
  }
  EXPECT_EQ(prefs_parse("k=\xff\n"), std::nullopt);
}

TEST_F(PrefsFile, RewritesADuplicatedKeyOnce) {
  write_bytes(store(), "k=1\r\nother=x\r\nk=2\r\n");
  ASSERT_TRUE(prefs_set("new", "y"));
  EXPECT_EQ(read_bytes(store()), "k=2\nnew=y\nother=x\n");
}

TEST_F(PrefsFile, RemovesOnlyKeysThatArePresent) {
  EXPECT_FALSE(prefs_remove("absent"));
  EXPECT_FALSE(std::filesystem::exists(prefs_dir()));  // not even the directory was made

  ASSERT_TRUE(prefs_set("only", "1"));
  EXPECT_FALSE(prefs_remove("absent"));
  EXPECT_EQ(read_bytes(store()), "only=1\n");
  EXPECT_TRUE(prefs_remove("only"));
  EXPECT_TRUE(std::filesystem::exists(store()));
  EXPECT_EQ(std::filesystem::file_size(store()), 0u);
}

TEST_F(PrefsFile, SeesChangesMadeOnDiskByAnotherProgram) {
  ASSERT_TRUE(prefs_set("k", "mine"));
  write_bytes(store(), "k=theirs\n");
  EXPECT_EQ(prefs_get("k"), "theirs");
}

TEST_F(PrefsFile, FindsTheFileFromTheEnvironmentAtEachOperation) {
  EXPECT_EQ(prefs_path(), store());

  env_.unset("QOR_APP_ID");
  EXPECT_EQ(prefs_path(), prefs_dir() / (std::string(qor_core::kBuiltInAppId) + ".store"));
  env_.set("QOR_APP_ID", "");
  EXPECT_EQ(prefs_path(), prefs_dir() / (std::string(qor_core::kBuiltInAppId) + ".store"));
  // The id is used as it is, and stays inside the directory even when it begins with "/".
  env_.set("QOR_APP_ID", "/x");
  EXPECT_EQ(prefs_path(), std::filesystem::path(prefs_dir().native() + "//x.store"));

  env_.set("QOR_PREFS_DIR", "");
  EXPECT_EQ(prefs_path(), temp_.path() / ".config" / qor_core::app_id() / "preferences.store");

  env_.unset("QOR_PREFS_DIR").unset("XDG_CONFIG_HOME").unset("HOME");
  EXPECT_EQ(prefs_path(), std::nullopt);
  EXPECT_FALSE(prefs_set("k", "v"));
  EXPECT_FALSE(prefs_remove("k"));
  EXPECT_EQ(prefs_get("k"), std::nullopt);
  EXPECT_FALSE(prefs_contains("k"));
  EXPECT_FALSE(prefs_save({{"k", "v"}}));
}

TEST_F(PrefsFile, CreatesMissingDirectoriesAndReportsAWriteThatCannotBeMade) {
  env_.set("QOR_PREFS_DIR", (temp_.path() / "a" / "b").native());
  ASSERT_TRUE(prefs_set("k", "v"));
  EXPECT_EQ(read_bytes(temp_.path() / "a" / "b" / "test.app.store"), "k=v\n");

  write_bytes(temp_.path() / "plain", "not a directory");
  env_.set("QOR_PREFS_DIR", (temp_.path() / "plain" / "sub").native());
  EXPECT_FALSE(prefs_save({{"k", "v"}}));
}

// A store that could not be read may still hold every key: it is never replaced by one made
// from an empty map.
TEST_F(PrefsFile, RefusesToRewriteAStoreItCouldNotRead) {
  std::filesystem::create_directories(prefs_dir());
  std::filesystem::create_directory(temp_.path() / "elsewhere");
  const std::vector<std::filesystem::path> targets = {store(), temp_.path() / "elsewhere"};
  for (const std::filesystem::path& target : targets) {
    SCOPED_TRACE(target.native());
    std::filesystem::remove(store());
    std::filesystem::create_symlink(target, store());  // a loop, then a directory: reads fail
    qor_testing::CaptureLog log;
    EXPECT_FALSE(prefs_set("k", "v"));
    EXPECT_FALSE(prefs_remove("k"));
    EXPECT_EQ(prefs_get("k"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(store()));
    EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 2u);
    EXPECT_TRUE(log.contains("the change of `k` is refused so that the keys it holds are kept"));
  }
  EXPECT_EQ(dir_names(), std::vector<std::string>{"test.app.store"});
}

TEST_F(PrefsFile, MovesAStoreThatIsNotTextAsideOnceBeforeWritingANewOne) {
  const std::string garbled = "keep=\xff\xfe\nother=1\n";
  write_bytes(store(), garbled);
  EXPECT_EQ(prefs_get("other"), std::nullopt);
  EXPECT_FALSE(prefs_remove("other"));
  EXPECT_EQ(read_bytes(store()), garbled);  // reads and refused removals leave it alone

  qor_testing::CaptureLog log;
  ASSERT_TRUE(prefs_set("a", "1"));
  ASSERT_TRUE(prefs_set("b", "2"));
  EXPECT_EQ(read_bytes(store()), "a=1\nb=2\n");
  EXPECT_EQ(read_bytes(store().native() + ".corrupt"), garbled);
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 1u);

  // A later bad file does not overwrite the copy kept earlier.
  write_bytes(store(), "\xc0");
  ASSERT_TRUE(prefs_set("c", "3"));
  EXPECT_EQ(read_bytes(store().native() + ".corrupt"), garbled);
  EXPECT_EQ(read_bytes(store().native() + ".corrupt.1"), "\xc0");
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.corrupt",
                                                   "test.app.store.corrupt.1"}));
}

// The temporary file's name is unique to each write, so neither a leftover of an earlier write
// nor another process saving at the same moment gets in the way.
TEST_F(PrefsFile, WritesThroughATemporaryFileOfItsOwn) {
  std::filesystem::create_directories(prefs_dir() / "test.app.store.tmp");
  ASSERT_TRUE(prefs_set("k", "v"));
  EXPECT_EQ(read_bytes(store()), "k=v\n");
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.tmp"}));
}

// Each change reads, edits and rewrites the whole file; threads must not lose each other's keys.
TEST_F(PrefsFile, ChangesFromSeveralThreadsAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 5; ++i) prefs_set(fmt::format("t{}.k{}", t, i), "v");
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(prefs_load().size(), 20u);
}

}  // namespace
}  // namespace qor_part_preferences
