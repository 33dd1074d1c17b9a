#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nav_state_saves.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/save_effect.hpp"
#include "qor_app/save_merge.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_model/followed_snapshot.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/store_snapshot.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "watched_writes.hpp"

namespace qor_app::save_effect_test {
namespace {

struct Item {
  std::uint64_t id = 0;
  std::string name;
  bool broken = false;
  // How many records were encoded, on any thread, and on threads other than `test_thread`.
  static inline std::atomic<int> encodes{0};
  static inline std::atomic<int> encodes_elsewhere{0};
  static inline std::thread::id test_thread{};

  std::uint64_t key_part() const { return id; }
  static const std::string& get_name(const Item& item) { return item.name; }
  static std::string& set_name(Item& item) { return item.name; }
  bool set_field(std::string_view, const qor::AnyBox&) { return false; }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    encodes.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != test_thread) encodes_elsewhere.fetch_add(1);
    if (broken) return qor::Expected<qor::Unit>::failure("bad item");
    out.begin_object();
    out.key("id");
    out.unsigned_integer(id);
    out.key("name");
    out.string(name);
    out.end_object();
    return qor::Unit{};
  }
};

class SaveEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::reset_thread_state_for_tests();
    dir_.use_as_app_dirs();
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
    store_ = qor_model::ModelStore<Item>::create();  // keys belong to this test's runtime
  }
  void TearDown() override {
    reset_saves_for_tests();
    qor::reset_thread_state_for_tests();
  }

  // The text under "app.items" once the queued saves are written.
  static std::optional<std::string> saved() {
    flush_saves();
    return qor_part_preferences::prefs_get("app.items");
  }
  std::size_t saved_lines() const {
    flush_saves();
    std::size_t n = 0;
    for (const auto& line : log_.lines())
      n += line == "DEBUG qor::prefs: saved `app.items` to preferences";
    return n;
  }

  qor_testing::TempDir dir_;
  qor_testing::CaptureLog log_;
  qor_model::ModelStore<Item> store_;
};

TEST_F(SaveEffect, SkipsItsFirstRunThenSavesOncePerDrain) {
  store_.push(Item{1, "one"});
  save_items_effect("app.items", store_);
  EXPECT_FALSE(qor_part_preferences::prefs_path().has_value() &&
               std::filesystem::exists(*qor_part_preferences::prefs_path()));
  EXPECT_EQ(saved_lines(), 0u);

  qor_reactive::batch([&] {
    store_.push(Item{2, "two"});
    store_.push(Item{3, "three"});
    store_.move_to(0, 2);
  });
  EXPECT_EQ(saved_lines(), 1u);
  EXPECT_EQ(saved(), R"([{"id":2,"name":"two"},{"id":3,"name":"three"},{"id":1,"name":"one"}])");

  store_.remove(3);
  qor_reactive::drain_effects();
  EXPECT_EQ(saved_lines(), 2u);
  EXPECT_EQ(saved(), R"([{"id":2,"name":"two"},{"id":1,"name":"one"}])");
}

// A change that opens a section saves the records first: the section shown is queued at the end
// of the turn, so the list is not kept waiting behind a whole-store write of it.
TEST_F(SaveEffect, TheListAChangeSavesGoesBeforeTheSectionItOpened) {
  install_saved_nav_state_store();
  save_items_effect("app.items", store_);
  qor_reactive::batch([&] {
    qor_core::nav_state_save("app.section", "items");
    store_.push(Item{1, "new"});
    flush_saves();  // what the writer was handed by now is written before the list
  });
  flush_saves();
  std::vector<std::string> saves;
  for (const std::string& line : log_.lines()) {
    if (line.starts_with("DEBUG qor::prefs: saved")) saves.push_back(line);
  }
  EXPECT_EQ(saves, (std::vector<std::string>{
                       "DEBUG qor::prefs: saved `app.items` to preferences",
                       "DEBUG qor::prefs: saved `qor.nav.app.section` to preferences"}));
  EXPECT_EQ(qor_core::nav_state_load("app.section"), "items");
}

// The section shown is written after the frame that shows it: not before the next check, once
// for a run of switches, and at once by a flush.
TEST_F(SaveEffect, TheSectionShownIsWrittenOnceAfterItsFrame) {
  qor_testing::install_reactive_posters();
  qor_testing::ManualLoop loop;
  install_saved_nav_state_store();
  const auto section_writes = [&] {
    std::size_t writes = 0;
    for (const std::string& line : log_.lines()) {
      if (line == "DEBUG qor::prefs: saved `qor.nav.app.section` to preferences") ++writes;
    }
    return writes;
  };
  for (const char* section : {"welcome", "items", "settings"}) {
    qor_core::nav_state_save("app.section", section);
  }
  EXPECT_EQ(qor_core::nav_state_load("app.section"), "settings");
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.nav.app.section"), std::nullopt);
  loop.advance(static_cast<std::uint64_t>(kSaveTakeDelay.count()));
  flush_saves();
  EXPECT_EQ(section_writes(), 1u);
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.nav.app.section"), "settings");

  qor_core::nav_state_save("app.section", "items");
  flush_saves();
  EXPECT_EQ(section_writes(), 2u);
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.nav.app.section"), "items");
}

TEST_F(SaveEffect, ARefusedSaveIsLoggedAndTheProgramGoesOn) {
  // A prefs directory below a regular file can never be created.
  std::ofstream(dir_.path() / "blocker") << "x";
  qor_testing::ScopedEnv env("QOR_PREFS_DIR", (dir_.path() / "blocker" / "prefs").string());
  save_items_effect("app.items", store_);
  for (std::uint64_t id = 1; id <= 2; ++id) {
    store_.push(Item{id, "x"});
    qor_reactive::drain_effects();
    flush_saves();
  }
  // Each save is refused and told; a flush that finds a refused save waiting for its retry tries
  // it once more (told again), so two to four refusals depending on when the writer got to each.
  std::size_t refusals = 0;
  for (const std::string& line : log_.lines()) {
    if (line == "WARN  qor::prefs: could not save `app.items` to preferences") ++refusals;
  }
  EXPECT_GE(refusals, 2u);
  EXPECT_LE(refusals, 4u);
  EXPECT_EQ(log_.count(qor::Level::Warn, "qor::prefs"), refusals);
}

TEST_F(SaveEffect, AnEncodingFailureIsLoggedAndNothingIsWritten) {
  save_items_effect("app.items", store_);
  store_.push(Item{1, "bad", true});
  qor_reactive::drain_effects();
  flush_saves();  // the records are encoded on the writer thread
  EXPECT_TRUE(log_.contains("WARN  qor::prefs: could not encode `app.items`: bad item"));
  EXPECT_FALSE(saved().has_value());
}

// The text is the store as it was at the change, however late the writer encodes it: a change
// made after the drain, with no drain of its own, is not in it.
TEST_F(SaveEffect, WritesTheStoreAsItWasAtTheChange) {
  save_items_effect("app.items", store_);
  store_.push(Item{1, "one"});
  qor_reactive::drain_effects();
  store_.field(1, "name", &Item::get_name, &Item::set_name).set("renamed");
  store_.push(Item{2, "two"});
  EXPECT_EQ(saved(), R"([{"id":1,"name":"one"}])");
  EXPECT_EQ(saved_lines(), 1u);
}

// Where a main loop runs, the records are copied once their save is due: the changes made while
// the writer is busy are copied once, when it is done, and written with the last of them; with
// the writer idle a change is copied at once, as it was.
TEST_F(SaveEffect, ChangesMadeDuringAWriteShareOneCopy) {
  qor_testing::install_reactive_posters();
  qor_testing::ManualLoop loop;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue_save("app.other", SaveText([released]() -> qor::Expected<std::string> {
               released.wait();
               return std::string("[]");
             }));
  save_items_effect("app.items", store_);
  store_.push(Item{1, "o"});
  qor_reactive::drain_effects();
  const auto name = store_.field(1, "name", &Item::get_name, &Item::set_name);
  for (const char* typed : {"on", "one"}) {
    name.set(typed);
    qor_reactive::drain_effects();
  }
  EXPECT_EQ(loop.pending(), 1u);
  loop.advance(static_cast<std::uint64_t>(kSaveTakeDelay.count()));
  EXPECT_EQ(loop.pending(), 1u);  // still busy: checked again later
  release.set_value();
  EXPECT_EQ(saved(), R"([{"id":1,"name":"one"}])");
  EXPECT_EQ(saved_lines(), 1u);

  store_.push(Item{2, "two"});
  qor_reactive::drain_effects();
  store_.field(2, "name", &Item::get_name, &Item::set_name).set("late");  // no drain: not saved
  EXPECT_EQ(saved(), R"([{"id":1,"name":"one"},{"id":2,"name":"two"}])");
  EXPECT_EQ(saved_lines(), 2u);
  loop.advance(static_cast<std::uint64_t>(kSaveTakeDelay.count()));
  EXPECT_EQ(saved_lines(), 2u);
}

// Where a main loop runs, a change made while the writer is idle is copied at once and written
// after the delay that lets its frame be drawn first, with no flush to push it. The writer keeps
// that time itself: a main loop held up by a long frame (the first one after a start) does not
// hold the write back, here a loop that never turns.
TEST_F(SaveEffect, AChangeCopiedAtOnceIsWrittenAfterTheDelayWhateverTheMainLoopDoes) {
  qor_testing::install_reactive_posters();
  qor_testing::ManualLoop loop;
  // The writer already runs, idle, as it does once the section shown was saved at start.
  queue_save("app.other", "[]");
  flush_saves();
  save_items_effect("app.items", store_);
  store_.push(Item{1, "one"});
  qor_reactive::drain_effects();
  store_.field(1, "name", &Item::get_name, &Item::set_name).set("late");  // no drain: not saved
  EXPECT_EQ(loop.pending(), 0u);
  const auto written = [&] {
    return log_.contains("saved `app.items` to preferences");
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!written() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(written());
  EXPECT_EQ(saved(), R"([{"id":1,"name":"one"}])");
  EXPECT_EQ(saved_lines(), 1u);
}

// The section shown at start waits for the main loop's next check; a change of the list made
// meanwhile is still copied at once and written by the writer's clock, not held back with it.
TEST_F(SaveEffect, AWaitingSectionDoesNotHoldBackTheListsSave) {
  qor_testing::install_reactive_posters();
  qor_testing::ManualLoop loop;
  install_saved_nav_state_store();
  save_items_effect("app.items", store_);
  qor_core::nav_state_save("app.section", "items");
  store_.push(Item{1, "one"});
  qor_reactive::drain_effects();
  EXPECT_EQ(loop.pending(), 1u);  // the section's check
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!log_.contains("saved `app.items` to preferences") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(log_.contains("saved `app.items` to preferences"));
  EXPECT_FALSE(log_.contains("saved `qor.nav.app.section` to preferences"));
  EXPECT_EQ(saved(), R"([{"id":1,"name":"one"}])");
  EXPECT_EQ(qor_core::nav_state_load("app.section"), "items");
}

// A text the writer could not make is logged with its key and nothing is written, whether the
// encoder answered an error or threw; the saves after it go on.
TEST_F(SaveEffect, ATextThatCannotBeMadeIsRefusedAndLogged) {
  queue_save("app.items", SaveText([] { return qor::Expected<std::string>::failure("no text"); }));
  flush_saves();
  queue_save("app.items", SaveText([]() -> qor::Expected<std::string> {
               throw std::runtime_error("encoder threw");
             }));
  flush_saves();
  EXPECT_TRUE(log_.contains("WARN  qor::prefs: could not encode `app.items`: no text"));
  EXPECT_TRUE(log_.contains("WARN  qor::prefs: could not encode `app.items`: encoder threw"));
  EXPECT_FALSE(saved().has_value());
  queue_save("app.items", SaveText([] { return qor::Expected<std::string>(std::string("[]")); }));
  EXPECT_EQ(saved(), "[]");
}

// Saves are written off the calling thread: a burst of them ends with the last text on disk,
// however many of the older ones a newer one replaced before they started.
TEST_F(SaveEffect, QueuedSavesOfOneKeyEndWithTheLastText) {
  for (int i = 0; i < 50; ++i) queue_save("app.items", std::string(4096, 'a') + std::to_string(i));
  EXPECT_EQ(saved(), std::string(4096, 'a') + "49");
  const std::size_t lines = saved_lines();
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 50u);
}

// A failed write is known with the reason the store gave until a write of its key succeeds, and
// the notice is given once for a run of failures.
TEST_F(SaveEffect, AFailedWriteIsKnownWithItsReasonAndToldOncePerRun) {
  std::vector<std::string> told;
  on_saves_failing(qor::share_fn<void(const std::string&)>(
      [&](const std::string& reason) { told.push_back(reason); }));
  ASSERT_TRUE(qor_part_preferences::prefs_path().has_value());
  const std::filesystem::path store = *qor_part_preferences::prefs_path();
  std::filesystem::create_directories(store);  // a directory where the store should be
  for (int i = 0; i < 2; ++i) {
    queue_save("app.items", "[]");
    flush_saves();
  }
  const std::optional<std::string> failure = last_save_failure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("could not read the preference store"), std::string::npos) << *failure;
  EXPECT_EQ(told, std::vector<std::string>{*failure});

  std::filesystem::remove(store);
  queue_save("app.items", "[1]");
  EXPECT_EQ(saved(), "[1]");
  EXPECT_EQ(last_save_failure(), std::nullopt);
  std::filesystem::remove(store);
  std::filesystem::create_directories(store);
  queue_save("app.items", "[2]");
  flush_saves();
  EXPECT_EQ(told.size(), 2u);  // a new run of failures is told again
}

// A save that failed and is not changed again (the section last shown, say) is tried once more
// by the flush the program ends with, not left failed until its retry would have come.
TEST_F(SaveEffect, AFlushTriesEveryFailedSaveAgain) {
  ASSERT_TRUE(qor_part_preferences::prefs_path().has_value());
  const std::filesystem::path store = *qor_part_preferences::prefs_path();
  std::filesystem::create_directories(store);
  queue_save("qor.nav.section", "items");
  queue_save("app.items", "[]");
  flush_saves();
  ASSERT_TRUE(last_save_failure().has_value());

  std::filesystem::remove(store);
  flush_saves();
  EXPECT_EQ(last_save_failure(), std::nullopt);
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.nav.section"), "items");
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items"), "[]");
}

// A write the store never ends (a disk that hung) holds a flush only as long as it is given:
// the keys left unsaved are answered, the one being written first, and each is logged.
TEST_F(SaveEffect, AFlushGivenATimeAnswersTheSavesAStuckStoreHolds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto entered = std::make_shared<std::promise<void>>();
  std::future<void> writing = entered->get_future();
  SaveFit stuck;
  stuck.fit = qor::share_fn<qor::Expected<FittedText>(const std::string&,
                                                      std::optional<std::string_view>)>(
      [released, entered](const std::string&, std::optional<std::string_view>) {
        entered->set_value();
        released.wait();  // inside the store's locks, as a write to a disk that hung
        return qor::Expected<FittedText>(FittedText());
      });
  queue_save("app.items", SaveText([] { return qor::Expected<std::string>(std::string("[1]")); }),
             stuck);
  writing.wait();
  queue_save("qor.nav.section", "items");
  queue_save("app.items", "[2]");
  EXPECT_EQ(flush_saves_within(std::chrono::milliseconds(50)),
            (std::vector<std::string>{"app.items", "qor.nav.section"}));
  for (const std::string_view key : {"app.items", "qor.nav.section"}) {
    EXPECT_TRUE(log_.contains(fmt::format(
        "ERROR qor::prefs: could not save `{}` to preferences: the store did not answer within "
        "50 ms",
        key)))
        << testing::PrintToString(log_.lines());
  }
  release.set_value();
  EXPECT_EQ(flush_saves_within(std::chrono::minutes(1)), std::vector<std::string>{});
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items"), "[2]");
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.nav.section"), "items");
}

// The test record's list, read back as the store holds it.
SavedListCodec test_codec() {
  using Records = qor::Expected<std::vector<qor::AnyBox>>;
  SavedListCodec codec;
  codec.decode = qor::share_fn<Records(std::string_view)>([](std::string_view text) -> Records {
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array()) return Records::failure("not a list");
    std::vector<qor::AnyBox> records;
    for (const nlohmann::json& item : list) {
      records.push_back(qor::AnyBox::make<Item>(
          Item{item.at("id").get<std::uint64_t>(), item.at("name").get<std::string>()}));
    }
    return records;
  });
  codec.set_id = qor::share_fn<void(qor::AnyBox&, std::uint64_t)>(
      [](qor::AnyBox& record, std::uint64_t id) { record.get_if<Item>()->id = id; });
  return codec;
}

// A list of the test records: "1a,2b" is [{"id":1,"name":"a"},{"id":2,"name":"b"}].
std::string list(std::string_view records) {
  std::string text = "[";
  for (std::string_view rest = records; !rest.empty();) {
    const std::string_view record = rest.substr(0, rest.find(','));
    rest.remove_prefix(std::min(rest.size(), record.size() + 1));
    const std::size_t digits = record.find_first_not_of("0123456789");
    if (text.size() > 1) text += ',';
    text += R"({"id":)" + std::string(record.substr(0, digits)) + R"(,"name":")" +
            std::string(record.substr(digits)) + R"("})";
  }
  return text + "]";
}

// The records as loaded are encoded on the writer thread once the effect is made, while nothing
// waits for a save: the first save after a start encodes only the record it changed, as the
// later ones do, with or without a merge.
TEST_F(SaveEffect, TheFirstSaveEncodesOnlyWhatItChanged) {
  for (const bool merging : {false, true}) {
    SCOPED_TRACE(merging ? "merging" : "alone");
    store_ = qor_model::ModelStore<Item>::create();
    for (std::uint64_t id = 1; id <= 50; ++id) store_.push(Item{id, "r"});
    if (merging) {
      save_items_effect("app.items", store_, test_codec());
    } else {
      save_items_effect("app.items", store_);
    }
    flush_saves();
    Item::encodes = 0;
    store_.field(25, "name", &Item::get_name, &Item::set_name).set("typed");
    qor_reactive::drain_effects();
    flush_saves();
    EXPECT_EQ(Item::encodes.load(), 1);
    ASSERT_TRUE(saved().has_value());
    EXPECT_NE(saved()->find(R"({"id":25,"name":"typed"})"), std::string::npos);
  }
}

// The file the first save after a start writes is made ready on the writer thread with the
// encoding of the records as loaded, and the store's text is kept in the memory it was read
// into: that save writes a long list into pages in memory, from memory the kernel has met, as
// the later ones do, rather than meeting either within its time.
TEST_F(SaveEffect, TheFirstSaveAfterALoadWritesIntoPagesMadeReady) {
  for (const bool merging : {false, true}) {
    SCOPED_TRACE(merging ? "merging" : "alone");
    // A store of its own, written before the start as a store on disk is.
    qor_testing::ScopedEnv env;
    env.set("QOR_APP_ID", merging ? "test.merging" : "test.alone");
    store_ = qor_model::ModelStore<Item>::create();
    for (std::uint64_t id = 1; id <= 20'000; ++id) store_.push(Item{id, std::string(60, 'n')});
    const std::string loaded = qor_model::StoreSnapshot::of(store_).to_json().value();
    ASSERT_GT(loaded.size(), std::size_t{1} << 20);
    const std::filesystem::path path = qor_part_preferences::prefs_path().value();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "app.items=" << loaded << "\n";
    qor_part_preferences::test_support::WatchedWrites writes;
    ASSERT_EQ(qor_part_preferences::prefs_get("app.items"), loaded);
    if (merging) {
      save_items_effect("app.items", store_, test_codec());
    } else {
      save_items_effect("app.items", store_);
    }
    flush_saves();
    store_.field(25, "name", &Item::get_name, &Item::set_name).set("typed");
    qor_reactive::drain_effects();
    flush_saves();
    EXPECT_EQ(writes.pages_in_memory(), std::vector<double>{1.0});
    EXPECT_EQ(writes.text_met(), std::vector<double>{1.0});
    EXPECT_NE(saved()->find(R"({"id":25,"name":"typed"})"), std::string::npos);
  }
}

TEST_F(SaveEffect, ListsAreMergedByRecordId) {
  const qor_model::RecordOps& ops = *qor_model::StoreSnapshot::of(store_).ops();
  const SavedListCodec codec = test_codec();
  struct Case {
    std::string name, base, ours, theirs, merged;
    MovedIds moved;
  };
  const std::vector<Case> cases = {
      {"theirs unchanged", "1a", "1a,2b", "1a", "1a,2b", {}},
      {"additions of both", "1a", "1a,2b", "1a,3c", "1a,2b,3c", {}},
      {"one id added on both sides", "1a", "1a,2b", "1a,2c", "1a,3b,2c", {{2, 3}}},
      {"the same record added on both", "", "1a", "1a", "1a", {}},
      {"their edit", "1a,2b", "1a,2b", "1x,2b", "1x,2b", {}},
      {"our edit over theirs", "1a", "1y", "1x", "1y", {}},
      {"their deletion", "1a,2b", "1a,2b", "2b", "2b", {}},
      {"our edit over their deletion", "1a,2b", "1y,2b", "2b", "1y,2b", {}},
      {"our deletion", "1a,2b", "2b", "1a,2b", "2b", {}},
      {"their edit over our deletion", "1a,2b", "2b", "1x,2b", "2b,1x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovedIds moved;
    const std::optional<std::string> base =
        c.base.empty() ? std::nullopt : std::optional<std::string>(list(c.base));
    qor::Expected<MergedList> merged =
        merge_saved_lists(ops, codec, base, list(c.ours), list(c.theirs), moved);
    ASSERT_TRUE(merged.ok()) << merged.error();
    EXPECT_EQ(merged.value().text, list(c.merged));
    EXPECT_EQ(moved, c.moved);
    // What the next merge starts from: the digest of this process's list as written.
    EXPECT_EQ(merged.value().ours_digest, digest_saved_list(ops, codec, merged.value().ours));
  }
  // A record moved once stays under its new id, and one of ours that falls on it moves too.
  MovedIds moved{{2, 3}};
  qor::Expected<MergedList> later =
      merge_saved_lists(ops, codec, list("1a,3b"), list("1a,2b,3d"), list("1a,3b,2c"), moved);
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(later.value().text, list("1a,3b,4d,2c"));
  EXPECT_EQ(later.value().ours, list("1a,3b,4d"));
  EXPECT_EQ(moved, (MovedIds{{2, 3}, {3, 4}}));
  EXPECT_FALSE(merge_saved_lists(ops, codec, list("1a"), list("1a"), "{", moved).ok());
}

// A list is kept between saves as its digest: its text's hash and size, and each record's id
// with a hash of its JSON. A record of one id listed twice is known by the later one, a list that
// cannot be read by its text alone, and a base known by its digest merges as its text does.
TEST_F(SaveEffect, AListIsKeptAsItsDigest) {
  const qor_model::RecordOps& ops = *qor_model::StoreSnapshot::of(store_).ops();
  const SavedListCodec codec = test_codec();
  const SavedListDigest digest = digest_saved_list(ops, codec, list("2b,1a,2c"));
  ASSERT_EQ(digest.records.size(), 2u);
  EXPECT_EQ(digest.records[0].first, 1u);
  EXPECT_EQ(digest.records[1].first, 2u);
  EXPECT_EQ(digest.records[1].second, digest_saved_list(ops, codec, list("2c")).records[0].second);
  EXPECT_NE(digest.records[1].second, digest_saved_list(ops, codec, list("2b")).records[0].second);
  EXPECT_NE(digest.text_hash, digest_saved_list(ops, codec, list("2b,1a,2d")).text_hash);

  // Collected as the store encodes its records, it is the digest of the text they make.
  store_.push(Item{2, "b"});
  store_.push(Item{1, "a"});
  store_.push(Item{3, "c"});
  SavedListDigester digester(3);
  const qor::Expected<std::string> text = qor_model::StoreSnapshot::of(store_).to_json(
      [&](std::uint64_t id, std::string_view json) { digester.add(id, json); });
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), list("2b,1a,3c"));
  EXPECT_EQ(std::move(digester).finish(text.value()), digest_saved_list(ops, codec, text.value()));

  const SavedListDigest unreadable = digest_saved_list(ops, codec, "not a list");
  EXPECT_TRUE(unreadable.records.empty());
  EXPECT_EQ(unreadable.text_size, std::string_view("not a list").size());

  MovedIds by_text;
  MovedIds by_digest;
  const std::optional<SavedListDigest> base = digest_saved_list(ops, codec, list("1a,2b"));
  qor::Expected<MergedList> from_text =
      merge_saved_lists(ops, codec, list("1a,2b"), list("1y,2b,3c"), list("2x,4d"), by_text);
  qor::Expected<MergedList> from_digest =
      merge_saved_lists(ops, codec, base, list("1y,2b,3c"), list("2x,4d"), by_digest);
  ASSERT_TRUE(from_text.ok() && from_digest.ok());
  EXPECT_EQ(from_digest.value().text, list("1y,2x,3c,4d"));
  EXPECT_EQ(from_digest.value().text, from_text.value().text);
  EXPECT_EQ(by_digest, by_text);
}

// Another process's saves under the key are merged into this one's; a list that cannot be read
// is kept aside while this process's list is written, and a second one does not replace the first.
// A merging save's effect reads the list as loaded into a digest of its records on the main
// thread, which costs about as much as encoding them: the writer thread encodes them meanwhile,
// not after it. A change made as soon as the window is up then finds that encoding done, and its
// save is written as soon as a later one is.
TEST_F(SaveEffect, TheRecordsAsLoadedAreEncodedBesideTheDigestOfTheLoadedList) {
  for (std::uint64_t id = 1; id <= 50; ++id) store_.push(Item{id, "r"});
  const std::string loaded = qor_model::StoreSnapshot::of(store_).to_json().value();
  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items", loaded));
  Item::test_thread = std::this_thread::get_id();
  Item::encodes_elsewhere = 0;
  // The digest's read of the list waits, for a while, for the writer to encode a record.
  SavedListCodec codec = test_codec();
  auto encoded_meanwhile = std::make_shared<std::atomic<bool>>(false);
  codec.decode = qor::share_fn<qor::Expected<std::vector<qor::AnyBox>>(std::string_view)>(
      [decode = codec.decode, encoded_meanwhile](std::string_view text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Item::encodes_elsewhere.load() == 0 && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        encoded_meanwhile->store(Item::encodes_elsewhere.load() > 0);
        return (*decode)(text);
      });
  save_items_effect("app.items", store_, codec);
  EXPECT_TRUE(encoded_meanwhile->load());
  // The digest is the base of the first save's merge: nobody else wrote, so ours is written as
  // it is.
  store_.field(25, "name", &Item::get_name, &Item::set_name).set("typed");
  qor_reactive::drain_effects();
  ASSERT_TRUE(saved().has_value());
  EXPECT_NE(saved()->find(R"({"id":25,"name":"typed"})"), std::string::npos);
  EXPECT_FALSE(log_.contains("merged")) << ::testing::PrintToString(log_.lines());
}

TEST_F(SaveEffect, AMergingSaveKeepsWhatAnotherProcessSaved) {
  store_.push(Item{1, "one"});
  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items", list("1one")));
  save_items_effect("app.items", store_, test_codec());
  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items", list("1one,2theirs")));
  store_.push(Item{2, "mine"});
  qor_reactive::drain_effects();
  EXPECT_EQ(saved(), list("1one,3mine,2theirs"));
  store_.remove(1);
  qor_reactive::drain_effects();
  EXPECT_EQ(saved(), list("3mine,2theirs"));

  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items", "not a list"));
  store_.push(Item{4, "four"});
  qor_reactive::drain_effects();
  EXPECT_EQ(saved(), list("3mine,4four"));
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unmerged.1"), "not a list");
  EXPECT_TRUE(
      log_.contains("WARN  qor::prefs: kept the unreadable `app.items` another window saved as "
                    "`app.items.unmerged.1`"));

  ASSERT_TRUE(qor_part_preferences::prefs_set("app.items", "not a list either"));
  store_.push(Item{5, "five"});
  qor_reactive::drain_effects();
  EXPECT_EQ(saved(), list("3mine,4four,5five"));
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unmerged.1"), "not a list");
  EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unmerged.2"), "not a list either");
}


// Saves encode only the records edited since the last one: after every run of random edits
// (inserts anywhere, removals, moves, renames, a load now and then, runs longer than the store's
// edit log) the list written is byte for byte the full copy's text, and the digest the merge
// keeps of it is the one its text gives.
TEST_F(SaveEffect, EachSaveWritesTheWholeStoresText) {
  const qor_model::RecordOps& ops = *qor_model::StoreSnapshot::of(store_).ops();
  const SavedListCodec codec = test_codec();
  std::mt19937 random(2741);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  std::uint64_t next_id = 1;
  auto edit = [&] {
    const std::vector<std::uint64_t> keys = store_.keys();
    const std::size_t roll = keys.size() < 2 ? 0 : pick(100);
    const std::uint64_t known = keys.empty() ? 0 : keys[pick(keys.size())];
    if (roll < 30) {
      const std::uint64_t id = next_id++;
      store_.insert_record(id, qor_model::share_value(Item{id, "item " + std::to_string(id)}),
                           pick(keys.size() + 1));
    } else if (roll < 50) {
      store_.remove(known);
    } else if (roll < 65) {
      store_.move_to(pick(keys.size()), pick(keys.size()));
    } else if (roll < 99) {
      store_.field(known, "name", &Item::get_name, &Item::set_name)
          .set("renamed \"" + std::to_string(pick(100)) + "\"");
    } else {
      store_.load("load", {Item{next_id, "loaded"}});
      ++next_id;
    }
  };

  // The writer's own encoding, with the digest it collects.
  qor_model::SnapshotFollower follower(&saved_record_hash);
  for (int run = 0; run < 600; ++run) {
    for (std::size_t n = 1 + pick(run % 50 == 0 ? 1500 : 5); n > 0; --n) edit();
    const qor_model::FollowedSnapshot snapshot = follower.take(store_);
    SavedListDigester digester(snapshot.size());
    const qor::Expected<std::string> text = snapshot.to_json_hashed(
        [&](std::uint64_t id, std::uint64_t hash) { digester.add_hashed(id, hash); });
    ASSERT_TRUE(text.ok()) << text.error();
    ASSERT_EQ(text.value(), qor_model::StoreSnapshot::of(store_).to_json().value()) << run;
    ASSERT_EQ(std::move(digester).finish(text.value()),
              digest_saved_list(ops, codec, text.value()))
        << run;
  }

  // The saves of the real effect; halfway another process adds a record to the list, which
  // every merge after keeps.
  save_items_effect("app.items", store_, test_codec());
  const std::string theirs = R"({"id":100000,"name":"theirs"})";
  auto with_theirs = [&](const std::string& ours) {
    return ours.size() > 2 ? ours.substr(0, ours.size() - 1) + "," + theirs + "]"
                           : "[" + theirs + "]";
  };
  bool merged = false;
  for (int run = 0; run < 150; ++run) {
    for (std::size_t n = 1 + pick(run % 50 == 0 ? 1500 : 5); n > 0; --n) edit();
    if (run == 75) {
      ASSERT_TRUE(qor_part_preferences::prefs_set("app.items", with_theirs(*saved())));
      merged = true;
    }
    qor_reactive::drain_effects();
    const std::string ours = qor_model::StoreSnapshot::of(store_).to_json().value();
    ASSERT_EQ(saved(), merged ? with_theirs(ours) : ours) << run;
  }
}

}  // namespace
}  // namespace qor_app::save_effect_test
