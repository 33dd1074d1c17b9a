#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/save_effect.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_model/model_store.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_app::save_effect_test {
namespace {

struct Item {
  std::uint64_t id = 0;
  std::string name;
  bool broken = false;

  std::uint64_t key_part() const { return id; }
  static const std::string& get_name(const Item& item) { return item.name; }
  static std::string& set_name(Item& item) { return item.name; }
  bool set_field(std::string_view, const qor::AnyBox&) { return false; }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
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
    flush_saves();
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
  EXPECT_EQ(log_.count(qor::Level::Warn, "qor::prefs"), 2u);
  EXPECT_TRUE(log_.contains("WARN  qor::prefs: could not save `app.items` to preferences"));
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

}  // namespace
}  // namespace qor_app::save_effect_test
