#include "qor_part_preferences/prefs_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prefs_fixture.hpp"
#include "qor/app_dirs.hpp"
#include "qor/log.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_part_preferences::prefs_file_test {
namespace {

using test_support::PrefsTest;
using PrefsFile = PrefsTest;

TEST_F(PrefsFile, WritesKeysInByteOrderWhateverTheOrderOfTheSets) {
  for (const char* key : {"b", "a.b", "a", "B"}) ASSERT_TRUE(prefs_set(key, key));
  EXPECT_EQ(read_bytes(store()), "B=B\na=a\na.b=a.b\nb=b\n");
  EXPECT_EQ(prefs_get("a.b"), "a.b");
  EXPECT_EQ(prefs_get("c"), std::nullopt);
  EXPECT_TRUE(prefs_contains("a"));
  EXPECT_FALSE(prefs_contains("A"));
  // Every save replaced the store through its own temporary file and left none behind; the
  // lock file stays beside the store.
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.lock"}));
}

TEST_F(PrefsFile, KeysAndValuesWithEscapedCharactersSurviveUnchanged) {
  struct Case {
    std::string key, value, line;
  };
  const std::vector<Case> cases = {
      {"k=1\\", "v", "k\\e1\\\\=v\n"}, {"line", "one\ntwo\r\nthree", "line=one\\ntwo\\r\\nthree\n"},
      {"eq", "a=b", "eq=a\\eb\n"},     {"", "", "=\n"},
      {" a ", " b ", " a = b \n"},     {"uni", "é→\\", "uni=é→\\\\\n"},
      {"mix", "==\\\\\n=\r", "mix=\\e\\e\\\\\\\\\\n\\e\\r\n"},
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

// The entries of one prefix are those of the whole store that begin with it, however their keys
// are escaped, written by hand or appended.
TEST_F(PrefsFile, TheEntriesOfAPrefixAreThoseOfTheWholeStore) {
  const std::vector<std::string> stores = {
      "a.u=0\na.u.1=one\na.u.2=two\na.u/=no\na.v.1=no\nb=no\n",
      "a.u.\\e=escaped\na.u\\e=no\nz=1\na.u.9=late\na.u.1=first\na.u.1=second\n",
      "a.u.1=x\n#appended\na.u.2=y\na.u.1=z\n",
      "",
  };
  for (const std::string& bytes : stores) {
    SCOPED_TRACE(bytes);
    write_bytes(store(), bytes);
    PrefsMap expected;
    for (const auto& [key, value] : prefs_load()) {
      if (key.starts_with("a.u.")) expected.emplace(key, value);
    }
    EXPECT_EQ(prefs_load_starting_with("a.u."), expected);
  }
  write_bytes(store(), "a.u.1=x\nb=y\n");
  EXPECT_EQ(prefs_load_starting_with(""), prefs_load());
}

// A small change is appended to a store as it wrote it, one synced line, and the file is not
// replaced; a later change written whole folds the appended lines in. Readers of every kind,
// this process's next operation, a fresh read and the plain parser, see the change.
TEST_F(PrefsFile, ASmallChangeIsAppendedAndFoldedInByTheNextWholeWrite) {
  const std::string list(200'000, 'x');
  ASSERT_TRUE(prefs_save({{"app.items", list}, {"qor.nav.main", "welcome"}}));
  const auto inode = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(store().c_str(), &info), 0);
    return info.st_ino;
  };
  const ino_t first = inode();
  const std::string whole = read_bytes(store());
  ASSERT_TRUE(prefs_set_appended("qor.nav.main", "items"));
  ASSERT_TRUE(prefs_set_appended("a.new.key", "v=1"));
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(read_bytes(store()), whole + "#appended\nqor.nav.main=items\na.new.key=v\\e1\n");
  const PrefsMap expected = {{"a.new.key", "v=1"}, {"app.items", list}, {"qor.nav.main", "items"}};
  EXPECT_EQ(prefs_load(), expected);
  EXPECT_EQ(prefs_parse(read_bytes(store())), expected);
  write_bytes(store(), read_bytes(store()));  // the same bytes, read afresh
  EXPECT_EQ(prefs_get("qor.nav.main"), "items");

  ASSERT_TRUE(prefs_set("other", "x"));
  EXPECT_EQ(read_bytes(store()), "a.new.key=v\\e1\napp.items=" + list +
                                     "\nother=x\nqor.nav.main=items\n");
}

// After the appended mark, a last line without LF is an append cut short: it holds no entry, for
// the store and for the parser alike, and the next append writes the store whole. Before the
// mark, such a line is read as it always was.
TEST_F(PrefsFile, AnAppendCutShortHoldsNoEntry) {
  struct Case {
    std::string bytes;
    PrefsMap entries;
  };
  const std::vector<Case> cases = {
      {"k=old\n#appended\nk=new\nk=cu", {{"k", "new"}}},
      {"k=old\n#appended\nk=cu", {{"k", "old"}}},
      {"k=old\n#appended\r\nk=cu", {{"k", "old"}}},
      {"k=old\n#appended", {{"k", "old"}}},
      {"k=old\nk=whole", {{"k", "whole"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    write_bytes(store(), c.bytes);
    EXPECT_EQ(prefs_load(), c.entries);
    EXPECT_EQ(prefs_parse(c.bytes), c.entries);
    ASSERT_TRUE(prefs_set_appended("z", "1"));
    PrefsMap after = c.entries;
    after["z"] = "1";
    EXPECT_EQ(read_bytes(store()), prefs_format(after));
  }
}

// What an append may not take is written whole: a value of 64 KiB or more, a file this store did
// not write as it is (edited by hand), no file yet; and the appended lines never grow past the
// rest of the store's size (or 64 KiB): the change that would pass it writes the store whole.
TEST_F(PrefsFile, AppendsStaySmallBesideTheStore) {
  struct Case {
    std::string name;
    std::string bytes;  // none: no file
    std::string value;
  };
  const std::vector<Case> cases = {
      {"a large value", "k=1\n", std::string(64 << 10, 'v')},
      {"lines ending in CR", "k=1\r\n", "2"},
      {"keys out of order", "k=1\na=2\n", "2"},
      {"a line of no entry", "# mine\nk=1\n", "2"},
      {"no file", "", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(store());
    if (!c.bytes.empty()) write_bytes(store(), c.bytes);
    ASSERT_TRUE(prefs_set_appended("k", c.value));
    EXPECT_EQ(read_bytes(store()), prefs_format(*prefs_parse(read_bytes(store()))));
    EXPECT_EQ(prefs_get("k"), c.value);
  }

  std::filesystem::remove(store());
  ASSERT_TRUE(prefs_set("k", "1"));
  std::size_t whole_writes = 0;
  for (int i = 0; i < 10'000; ++i) {
    const std::string value = fmt::format("{:08}", i);
    ASSERT_TRUE(prefs_set_appended("section", value));
    const std::string bytes = read_bytes(store());
    whole_writes += bytes.find("#appended") == std::string::npos ? 1 : 0;
    ASSERT_LE(bytes.size(), (std::size_t{64} << 10) + 64);
  }
  EXPECT_GE(whole_writes, 2u);
  EXPECT_LT(whole_writes, 10u);
  EXPECT_EQ(prefs_get("section"), "00009999");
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
  EXPECT_EQ(prefs_path(), prefs_dir() / (std::string(qor::kFrameworkAppId) + ".store"));
  env_.set("QOR_APP_ID", "");
  EXPECT_EQ(prefs_path(), prefs_dir() / (std::string(qor::kFrameworkAppId) + ".store"));
  // The id is used as it is, and stays inside the directory even when it begins with "/".
  env_.set("QOR_APP_ID", "/x");
  EXPECT_EQ(prefs_path(), std::filesystem::path(prefs_dir().native() + "//x.store"));

  env_.set("QOR_PREFS_DIR", "");
  EXPECT_EQ(prefs_path(), temp_.path() / ".config" / qor::app_id() / "preferences.store");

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
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.lock"}));
}

// Runs `body` on a thread of its own; whether it ended without this test opening `fifo` for
// writing, which a plain open of it for reading waits for. A body still running after 10 s is
// taken as waiting: the FIFO is then opened for writing, so that it ends, and the answer is false.
template <class Body>
bool ends_without_a_writer(const std::filesystem::path& fifo, Body body) {
  std::future<void> done = std::async(std::launch::async, std::move(body));
  bool waited = false;
  while (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    waited = true;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return !waited;
}

// A store that is no regular file (a FIFO, standing in for a home on a network that stopped
// answering) is never waited on: it holds no key, changes are refused with a message that says
// what it is, and it stays as it was; so is one a link points to, and a FIFO beside the store.
TEST_F(PrefsFile, AStoreThatIsAFifoIsNeverWaitedOnAndNeverReplaced) {
  std::filesystem::create_directories(prefs_dir());
  const std::filesystem::path elsewhere = temp_.path() / "elsewhere.fifo";
  ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0600), 0);
  struct Case {
    std::string_view name;
    std::filesystem::path fifo;
  };
  for (const Case& c : {Case{"the store", store()}, Case{"a link's target", elsewhere}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(store());
    if (c.fifo == store()) {
      ASSERT_EQ(::mkfifo(store().c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(c.fifo, store());
    }
    const std::string refused = "the preference store " + c.fifo.native() +
                                " is a FIFO, not a regular file; the change of `k` is refused";
    qor_testing::CaptureLog log;
    EXPECT_TRUE(ends_without_a_writer(c.fifo, [&] {
      EXPECT_EQ(prefs_get("k"), std::nullopt);
      EXPECT_FALSE(prefs_contains("k"));
      EXPECT_EQ(prefs_load(), PrefsMap{});
      EXPECT_FALSE(prefs_set("k", "v"));
      EXPECT_EQ(prefs_last_refusal(), refused);
      EXPECT_FALSE(prefs_set_appended("k", "v"));
      EXPECT_FALSE(prefs_update("k", [](std::optional<std::string>) {
        return qor::Expected<std::string>(std::string("v"));
      }));
      EXPECT_FALSE(prefs_remove("k"));
      EXPECT_EQ(prefs_last_refusal(), refused);
    }));
    EXPECT_TRUE(log.contains("the preference store " + c.fifo.native() +
                             " is a FIFO, not a regular file; it is not read, and never rewritten"))
        << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains(refused)) << testing::PrintToString(log.lines());
    struct stat info;
    ASSERT_EQ(::lstat(c.fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  const std::filesystem::path beside = store().native() + ".kept";
  ASSERT_EQ(::mkfifo(beside.c_str(), 0600), 0);
  EXPECT_TRUE(ends_without_a_writer(beside, [] { EXPECT_EQ(prefs_read_beside("kept"), std::nullopt); }));
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.kept",
                                                   "test.app.store.lock"}));
}

// A byte that is not UTF-8 costs the line that holds it: the other entries are read, and the
// first change keeps the bad lines in "<store>.corrupt" (appended, never overwritten) before the
// store is written without them.
TEST_F(PrefsFile, ABadByteCostsOnlyTheLineThatHoldsIt) {
  write_bytes(store(), "app.items=[1]\nkeep=\xff\xfe\nother=1\nzz.other=\xff");
  EXPECT_EQ(prefs_get("app.items"), "[1]");
  EXPECT_EQ(prefs_get("other"), "1");
  EXPECT_EQ(prefs_get("keep"), std::nullopt);
  EXPECT_FALSE(prefs_contains("zz.other"));
  EXPECT_EQ(prefs_load(), (PrefsMap{{"app.items", "[1]"}, {"other", "1"}}));
  EXPECT_FALSE(prefs_remove("keep"));
  EXPECT_FALSE(std::filesystem::exists(store().native() + ".corrupt"));  // reads change nothing

  qor_testing::CaptureLog log;
  ASSERT_TRUE(prefs_set("a", "1"));
  ASSERT_TRUE(prefs_set("b", "2"));
  EXPECT_EQ(read_bytes(store()), "a=1\napp.items=[1]\nb=2\nother=1\n");
  EXPECT_EQ(read_bytes(store().native() + ".corrupt"), "keep=\xff\xfe\nzz.other=\xff\n");
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 1u);

  // Later bad lines are added to those kept earlier.
  write_bytes(store(), read_bytes(store()) + "\xc0\n");
  ASSERT_TRUE(prefs_set("c", "3"));
  EXPECT_EQ(prefs_get("app.items"), "[1]");
  EXPECT_EQ(read_bytes(store().native() + ".corrupt"), "keep=\xff\xfe\nzz.other=\xff\n\xc0\n");
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.corrupt",
                                                   "test.app.store.lock"}));

  // When the lines cannot be kept, the change is refused and the store left as it was.
  write_bytes(store(), "k=1\nbad=\xff\n");
  std::filesystem::remove(store().native() + ".corrupt");
  for (int i = 0; i < 10; ++i) {
    std::filesystem::create_directories(
        store().native() + (i == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(i)));
  }
  EXPECT_FALSE(prefs_set("c", "4"));
  EXPECT_EQ(read_bytes(store()), "k=1\nbad=\xff\n");
  EXPECT_EQ(prefs_get("k"), "1");
}

// An update makes the value from the one read under the store's locks; its error refuses the
// change, which is kept as the refusal.
TEST_F(PrefsFile, AnUpdateWritesWhatItMakesOfTheStoredValue) {
  std::vector<std::optional<std::string>> seen;
  auto append = [&](std::optional<std::string> current) -> qor::Expected<std::string> {
    seen.push_back(current);
    return current.value_or("") + "+";
  };
  ASSERT_TRUE(prefs_update("k", append));
  ASSERT_TRUE(prefs_set("other", "1"));
  ASSERT_TRUE(prefs_update("k", append));
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "+"}));
  EXPECT_EQ(read_bytes(store()), "k=++\nother=1\n");

  qor_testing::CaptureLog log;
  EXPECT_FALSE(prefs_update("k", [](std::optional<std::string>) {
    return qor::Expected<std::string>::failure("no value");
  }));
  EXPECT_EQ(prefs_last_refusal(), "the change of `k` is refused: no value");
  EXPECT_TRUE(
      log.contains("WARN  qor_part_preferences::prefs_file: the change of `k` is refused: "
                   "no value"));
  EXPECT_FALSE(prefs_update("k", [](std::optional<std::string>) {
    return qor::Expected<std::string>(std::string("\xff"));
  }));
  EXPECT_EQ(read_bytes(store()), "k=++\nother=1\n");
}

// An in-place update sees the stored value unescaped, whether it was read where it lies or
// unescaped aside, and writes the view it answers: the stored value itself, or text of its own.
TEST_F(PrefsFile, AnInPlaceUpdateReadsAndWritesViews) {
  struct Case {
    std::string stored, line;
  };
  const std::vector<Case> cases = {
      {"[1,2]", "k=[1,2]\n"},
      {"a=b\\c\nd", "k=a\\eb\\\\c\\nd\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(prefs_set("k", c.stored));
    ASSERT_TRUE(prefs_set("z", "1"));
    std::optional<std::string> seen;
    ASSERT_TRUE(prefs_update_in_place(
        "k", [&](std::optional<std::string_view> current) -> qor::Expected<std::string_view> {
          seen = current ? std::optional<std::string>(*current) : std::nullopt;
          return *current;  // written back as it is
        }));
    EXPECT_EQ(seen, c.stored);
    EXPECT_EQ(read_bytes(store()), c.line + "z=1\n");

    const std::string made = c.stored + "=\n";
    ASSERT_TRUE(prefs_update_in_place("k", [&](std::optional<std::string_view>) {
      return qor::Expected<std::string_view>(std::string_view(made));
    }));
    EXPECT_EQ(prefs_get("k"), made);
    ASSERT_TRUE(prefs_remove("k"));
    ASSERT_TRUE(prefs_remove("z"));
  }

  EXPECT_FALSE(prefs_update_in_place("k", [](std::optional<std::string_view> current) {
    EXPECT_FALSE(current.has_value());
    return qor::Expected<std::string_view>::failure("no value");
  }));
  EXPECT_EQ(prefs_last_refusal(), "the change of `k` is refused: no value");
  EXPECT_FALSE(prefs_update_in_place("k", [](std::optional<std::string_view>) {
    return qor::Expected<std::string_view>(std::string_view("\xff"));
  }));
  EXPECT_FALSE(prefs_contains("k"));
}

// The temporary file's name is unique to each write, so neither a leftover of an earlier write
// nor another process saving at the same moment gets in the way.
TEST_F(PrefsFile, WritesThroughATemporaryFileOfItsOwn) {
  std::filesystem::create_directories(prefs_dir() / "test.app.store.tmp");
  ASSERT_TRUE(prefs_set("k", "v"));
  EXPECT_EQ(read_bytes(store()), "k=v\n");
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"test.app.store", "test.app.store.lock",
                                                   "test.app.store.tmp"}));
}

TEST_F(PrefsFile, RefusesAKeyOrValueThatIsNotUtf8AndWritesNothing) {
  ASSERT_TRUE(prefs_set("keep", "1"));
  const std::string before = read_bytes(store());
  struct Case {
    std::string key, value;
  };
  const std::vector<Case> cases = {{"k\xff", "v"}, {"k", "\xc3"}, {"\xed\xa0\x80", "\xc0\xaf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    qor_testing::CaptureLog log;
    EXPECT_FALSE(prefs_set(c.key, c.value));
    EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(read_bytes(store()), before);
  }
  qor_testing::CaptureLog log;
  EXPECT_FALSE(prefs_save({{"keep", "1"}, {"bad", "\xff"}}));
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 1u);
  EXPECT_EQ(read_bytes(store()), before);
  EXPECT_EQ(prefs_get("keep"), "1");
}

TEST_F(PrefsFile, AReplacedStoreKeepsTheModeOfTheOldOne) {
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(prefs_set("k", "1"));
  EXPECT_EQ(std::filesystem::status(store()).permissions(), std::filesystem::perms(0644));
  for (unsigned mode : {0600u, 0640u, 0666u}) {
    SCOPED_TRACE(mode);
    std::filesystem::permissions(store(), std::filesystem::perms(mode));
    ASSERT_TRUE(prefs_set("k", std::to_string(mode)));
    EXPECT_EQ(std::filesystem::status(store()).permissions(), std::filesystem::perms(mode));
  }
  ::umask(old_umask);
}

// What is kept beside a store is its data: a private store's lines that are not text, or a text
// kept in a file of its own, are no more open than the store.
TEST_F(PrefsFile, FilesKeptBesideTheStoreTakeItsMode) {
  const mode_t old_umask = ::umask(022);
  for (unsigned mode : {0600u, 0640u, 0664u}) {
    SCOPED_TRACE(mode);
    const std::filesystem::path corrupt = store().string() + ".corrupt";
    const std::string name = fmt::format("kept.{:o}", mode);
    write_bytes(store(), "k=1\nbad=\xff\n");
    std::filesystem::permissions(store(), std::filesystem::perms(mode));
    // The first file kept aside is made, the next one rewritten with the lines added.
    for (int change = 0; change < 2; ++change) {
      write_bytes(store(), "k=1\nbad=\xff\n");
      ASSERT_TRUE(prefs_set("k", std::to_string(change)));
      EXPECT_EQ(std::filesystem::status(corrupt).permissions(), std::filesystem::perms(mode));
    }
    ASSERT_EQ(prefs_write_beside(name, "\xfe"), BesideWrite::Written);
    EXPECT_EQ(std::filesystem::status(prefs_dir() / ("test.app.store." + name)).permissions(),
              std::filesystem::perms(mode));
    EXPECT_EQ(std::filesystem::status(store()).permissions(), std::filesystem::perms(mode));
  }
  ::umask(old_umask);
}

// A store that is a link (to keep it in a synced folder, say) stays one: the change goes to the
// file it points to, written in that file's directory.
TEST_F(PrefsFile, WritesThroughASymlinkToItsTarget) {
  const std::filesystem::path real_dir = temp_.path() / "real";
  std::filesystem::create_directories(real_dir);
  std::filesystem::create_directories(prefs_dir());
  struct Case {
    std::string name;
    std::filesystem::path link_text;  // what the store's link holds
    std::filesystem::path target;     // the file that ends up written
  };
  const std::vector<Case> cases = {
      {"absolute", real_dir / "a.store", real_dir / "a.store"},
      {"relative", "../real/b.store", real_dir / "b.store"},
      {"chain", prefs_dir() / "hop", real_dir / "c.store"},
  };
  std::filesystem::create_symlink(real_dir / "c.store", prefs_dir() / "hop");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(store());
    std::filesystem::create_symlink(c.link_text, store());
    ASSERT_TRUE(prefs_set("first", "1"));  // the target does not exist yet
    write_bytes(c.target, read_bytes(c.target) + "other=2\n");
    ASSERT_TRUE(prefs_set("second", "3"));
    EXPECT_TRUE(std::filesystem::is_symlink(store()));
    EXPECT_EQ(std::filesystem::read_symlink(store()), c.link_text);
    EXPECT_EQ(read_bytes(c.target), "first=1\nother=2\nsecond=3\n");
    EXPECT_EQ(prefs_get("other"), "2");
  }
  // Lines of a target that are not text are kept beside the target; the links stay.
  write_bytes(real_dir / "c.store", "\xff");
  ASSERT_TRUE(prefs_set("fresh", "1"));
  EXPECT_TRUE(std::filesystem::is_symlink(store()));
  EXPECT_EQ(read_bytes(real_dir / "c.store"), "fresh=1\n");
  EXPECT_EQ(read_bytes(real_dir / "c.store.corrupt"), "\xff\n");
  EXPECT_EQ(dir_names(), (std::vector<std::string>{"hop", "test.app.store"}));
  std::vector<std::string> real_names;
  for (const auto& entry : std::filesystem::directory_iterator(real_dir)) {
    real_names.push_back(entry.path().filename().native());
  }
  std::sort(real_names.begin(), real_names.end());
  EXPECT_EQ(real_names,
            (std::vector<std::string>{"a.store", "a.store.lock", "b.store", "b.store.lock",
                                      "c.store", "c.store.corrupt", "c.store.lock"}));
}

// A store past the limit is not read into memory, and a change that would take it past the
// limit is not made: either way the file stays exactly as it was.
TEST_F(PrefsFile, RefusesAStoreLargerThanTheLimitAndNeverRewritesIt) {
  constexpr std::uintmax_t kLimit = 64u << 20;
  std::filesystem::create_directories(prefs_dir());
  write_bytes(store(), "k=v\n");
  std::filesystem::resize_file(store(), kLimit + 1);  // sparse: cheap to make
  struct stat before;
  ASSERT_EQ(::stat(store().c_str(), &before), 0);
  {
    qor_testing::CaptureLog log;
    EXPECT_EQ(prefs_get("k"), std::nullopt);
    EXPECT_FALSE(prefs_set("k", "w"));
    EXPECT_FALSE(prefs_remove("k"));
    EXPECT_TRUE(log.contains("is larger than 64 MiB"));
    EXPECT_GE(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 2u);
  }
  struct stat after;
  ASSERT_EQ(::stat(store().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, static_cast<off_t>(kLimit + 1));

  // Exactly at the limit the store is read (its line without "=" holds no entry).
  std::filesystem::resize_file(store(), kLimit);
  EXPECT_EQ(prefs_load(), (PrefsMap{{"k", "v"}}));

  std::filesystem::remove(store());
  ASSERT_TRUE(prefs_set("small", "1"));
  qor_testing::CaptureLog log;
  EXPECT_FALSE(prefs_set("big", std::string(kLimit, 'x')));
  EXPECT_TRUE(log.contains("more than 64 MiB"));
  EXPECT_EQ(read_bytes(store()), "small=1\n");
}

// The store's reads are cached by the file's identity; a change that keeps its size and inode
// and lands within the same clock tick must still be seen.
TEST_F(PrefsFile, SeesAnInPlaceChangeOfTheSameSize) {
  for (char c = 'a'; c <= 'e'; ++c) {
    write_bytes(store(), fmt::format("k={}\n", c));
    EXPECT_EQ(prefs_get("k"), std::string(1, c));
  }
}

// What this process wrote is kept only to compare the file with: another writer's change right
// after it (in place, of the same size, longer or shorter) is seen by the next read, and the next
// change keeps the other writer's keys.
TEST_F(PrefsFile, SeesAnotherWritersChangeRightAfterItsOwn) {
  struct Case {
    std::string_view other;
    std::optional<std::string> k;
    std::optional<std::string> z;
    std::string_view after;  // the file once "n" is set
  };
  const Case cases[] = {
      {"k=b\nz=0\n", "b", "0", "k=b\nn=1\nz=0\n"},
      {"k=a\nz=0\ny=1\n", "a", "0", "k=a\nn=1\ny=1\nz=0\n"},
      {"k=a\n", "a", std::nullopt, "k=a\nn=1\n"},
      {"", std::nullopt, std::nullopt, "n=1\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(store());
    ASSERT_TRUE(prefs_set("z", "0"));
    ASSERT_TRUE(prefs_set("k", "a"));
    ASSERT_EQ(read_bytes(store()), "k=a\nz=0\n");
    write_bytes(store(), c.other);
    EXPECT_EQ(prefs_get("k"), c.k) << c.other;
    EXPECT_EQ(prefs_get("z"), c.z) << c.other;
    ASSERT_TRUE(prefs_set("n", "1"));
    EXPECT_EQ(read_bytes(store()), c.after) << c.other;
  }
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
}  // namespace qor_part_preferences::prefs_file_test
