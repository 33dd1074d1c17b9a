#pragma once
// The headless fixture of Loom's model and pages: an element tree on the recording backend,
// private preference and configuration folders, the application's catalogs in English, and an
// owner for the root content that the test disposes before tearing down.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qorapp::test_support {

class LoomTest : public qor_testing::HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    // Signal writes ask for a drain on the test's loop, as the application asks the main loop.
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {
      qor_reactive::post_main_task(
          [] { qor_core::run_when_tree_free([] { qor_reactive::drain_effects(); }); });
    }));
    dir_.use_as_app_dirs();
    env_.set("QOR_LOCALE", locale());
    const auto catalogs = app_catalogs();
    qor_localization::install_app_catalogs("en", catalogs);
    owner_ = qor_reactive::create_owner_under(qor_reactive::root_owner());
  }
  void TearDown() override {
    qor_app::flush_saves();  // nothing is written into the next test's folders
    qor_reactive::dispose_owner(owner_);
    HeadlessApp::TearDown();
  }
  virtual std::string locale() const { return "en"; }

  // Runs `body` under the root content's owner.
  template <class F>
  auto in_root(F&& body) {
    return qor_reactive::with_owner(owner_, std::forward<F>(body));
  }

  qor_core::NodeId root() {
    return qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  }
  std::optional<qor_core::NodeId> find(std::string_view id) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeElementIds(t).find_by_element_id(id); });
  }

  static void store(std::string_view key, std::string_view value) {
    qor_app::flush_saves();  // a queued save would overwrite the value afterwards
    ASSERT_TRUE(qor_part_preferences::prefs_set(key, value));
  }
  // The text saved under `key`, once the queued saves are written.
  static std::optional<std::string> saved(std::string_view key) {
    qor_app::flush_saves();
    return qor_part_preferences::prefs_get(key);
  }
  // The store file's bytes once the queued saves are written; none when there is no file.
  static std::optional<std::string> store_file() {
    qor_app::flush_saves();
    const auto path = qor_part_preferences::prefs_path();
    if (!path || !std::filesystem::exists(*path)) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t saved_lines() const {
    qor_app::flush_saves();
    std::size_t n = 0;
    for (const auto& line : log->lines()) {
      n += line == "DEBUG qor::prefs: saved `app.items` to preferences";
    }
    return n;
  }

  qor_testing::TempDir dir_;
  qor_testing::ScopedEnv env_;
  qor_reactive::OwnerKey owner_;
};

}  // namespace qorapp::test_support
