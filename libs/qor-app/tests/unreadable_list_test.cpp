#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_app/unreadable_list.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_app::unreadable_list_test {
namespace {

class UnreadableList : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::reset_thread_state_for_tests();
    dir_.use_as_app_dirs();
  }
  void TearDown() override { qor::reset_thread_state_for_tests(); }

  // The keys the store holds that start with "app.items".
  static std::vector<std::string> item_keys() {
    std::vector<std::string> keys;
    for (const auto& [key, value] : qor_part_preferences::prefs_load()) {
      if (key.starts_with("app.items")) keys.push_back(key);
    }
    return keys;
  }

  qor_testing::TempDir dir_;
  qor_testing::CaptureLog log_;
};

// Each unreadable text gets a key of its own and is kept byte for byte, whatever the store's
// file form has to escape; a copy under the single key of earlier versions stays as it was.
TEST_F(UnreadableList, EveryTextIsKeptExactlyUnderAKeyOfItsOwn) {
  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items.unreadable", "from before"));
  const std::vector<std::string> texts = {
      R"([{"id":1,"name":"a=b\\c","kind":"note"}])",
      "[{\"id\":1,\r\n\"name\":\"é ✓\"}\n",
      "",
      "\\e\\n=\\",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string expected_key = "app.items.unreadable." + std::to_string(i + 1);
    EXPECT_EQ(keep_unreadable_list("app.items", texts[i]), expected_key);
    EXPECT_TRUE(log_.contains("WARN  qor::prefs: kept the unreadable `app.items` as `" +
                              expected_key + "`"));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unreadable." + std::to_string(i + 1)),
              texts[i]);
  }
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unreadable"), "from before");
  EXPECT_FALSE(log_.contains("dropped"));
}

// Past the bound the oldest copy goes, named in a WARN line, and numbering goes on from the
// highest kept; keys that only look alike are neither counted nor dropped.
TEST_F(UnreadableList, TheOldestCopyIsDroppedAndNamedPastTheBound) {
  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items.unreadable.x", "other"));
  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items.unreadable.01", "other"));
  for (std::size_t i = 1; i <= kKeptUnreadableLists; ++i) {
    keep_unreadable_list("app.items", "list " + std::to_string(i));
  }
  EXPECT_FALSE(log_.contains("dropped"));

  EXPECT_EQ(keep_unreadable_list("app.items", "list 9"), "app.items.unreadable.9");
  EXPECT_TRUE(
      log_.contains("WARN  qor::prefs: dropped the oldest unreadable `app.items`, kept as "
                    "`app.items.unreadable.1`, to keep at most 8"));
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unreadable.1"), std::nullopt);

  log_.clear();
  EXPECT_EQ(keep_unreadable_list("app.items", "list 10"), "app.items.unreadable.10");
  EXPECT_TRUE(log_.contains("kept as `app.items.unreadable.2`,"));
  EXPECT_FALSE(log_.contains("`app.items.unreadable.3`"));
  EXPECT_EQ(item_keys(),
            (std::vector<std::string>{"app.items.unreadable.01", "app.items.unreadable.10",
                                      "app.items.unreadable.3", "app.items.unreadable.4",
                                      "app.items.unreadable.5", "app.items.unreadable.6",
                                      "app.items.unreadable.7", "app.items.unreadable.8",
                                      "app.items.unreadable.9", "app.items.unreadable.x"}));
  for (int i = 3; i <= 10; ++i) {
    EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unreadable." + std::to_string(i)),
              "list " + std::to_string(i));
  }
}

// Starting again on the same unreadable list stores no second copy, which would push an older,
// different one out; a different text after it is kept anew.
TEST_F(UnreadableList, ARestartOnTheSameListKeepsNoSecondCopy) {
  EXPECT_EQ(keep_unreadable_list("app.items", "[a"), "app.items.unreadable.1");
  EXPECT_EQ(keep_unreadable_list("app.items", "[b"), "app.items.unreadable.2");
  for (int start = 0; start < 10; ++start) {
    EXPECT_EQ(keep_unreadable_list("app.items", "[b"), "app.items.unreadable.2");
  }
  EXPECT_TRUE(log_.contains(
      "WARN  qor::prefs: the unreadable `app.items` is already kept as `app.items.unreadable.2`"));
  EXPECT_EQ(keep_unreadable_list("app.items", "[a"), "app.items.unreadable.3");
  EXPECT_EQ(item_keys(),
            (std::vector<std::string>{"app.items.unreadable.1", "app.items.unreadable.2",
                                      "app.items.unreadable.3"}));
}

// A text the store cannot hold (not UTF-8 text, or refused by the store) is kept in a file of its
// own beside the store, byte for byte; a restart on the same text keeps no second file, a
// different text gets the next number.
TEST_F(UnreadableList, ATextTheStoreCannotHoldIsKeptInAFileBesideIt) {
  struct Case {
    std::string_view name;
    std::string text;
    bool store_is_a_directory;
  };
  const std::vector<Case> cases = {
      {"not UTF-8", "[{\"id\":1,\"name\":\"caf\xff\"}]\r\n=\\", false},
      {"refused by the store", "[x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor_testing::TempDir dir;
    dir.use_as_app_dirs();
    const std::filesystem::path store = *qor_part_preferences::prefs_path();
    if (c.store_is_a_directory) std::filesystem::create_directories(store);
    const std::string first = store.native() + ".app.items.unreadable.1";
    EXPECT_EQ(keep_unreadable_list("app.items", c.text), first);
    EXPECT_EQ(qor_part_preferences::prefs_read_beside("app.items.unreadable.1"), c.text);
    EXPECT_TRUE(log_.contains("WARN  qor::prefs: kept the unreadable `app.items` in " + first));

    EXPECT_EQ(keep_unreadable_list("app.items", c.text), first);
    EXPECT_TRUE(
        log_.contains("WARN  qor::prefs: the unreadable `app.items` is already kept in " + first));
    EXPECT_EQ(keep_unreadable_list("app.items", c.text + "2"),
              store.native() + ".app.items.unreadable.2");
    EXPECT_EQ(qor_part_preferences::prefs_read_beside("app.items.unreadable.1"), c.text);
    EXPECT_TRUE(item_keys().empty());
  }
}

// A list that can be kept neither in the store nor beside it is reported, never answered as
// kept, and its key is not saved again: the next save would replace the only copy.
TEST_F(UnreadableList, AListKeptNowhereIsReportedAndNeverSaved) {
  const std::filesystem::path not_a_dir = dir_.path() / "file";
  std::ofstream(not_a_dir) << "x";
  qor_testing::ScopedEnv env("QOR_PREFS_DIR", not_a_dir.native());
  EXPECT_EQ(keep_unreadable_list("app.items", "[x"), std::nullopt);
  EXPECT_TRUE(log_.contains(
      "WARN  qor::prefs: could not keep the unreadable `app.items` as `app.items.unreadable.1`"));
  EXPECT_TRUE(log_.contains(
      "ERROR qor::prefs: could not keep the unreadable `app.items`, so it is not saved again"));
  EXPECT_FALSE(log_.contains("kept the unreadable `app.items` in"));

  queue_save("app.items", "[]");
  flush_saves();
  const std::optional<std::string> failure = last_save_failure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("an unreadable list that could not be kept aside"), std::string::npos)
      << *failure;
  reset_saves_for_tests();
}

}  // namespace
}  // namespace qor_app::unreadable_list_test
