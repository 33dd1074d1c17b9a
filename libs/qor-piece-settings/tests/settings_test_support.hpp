#pragma once
// The headless fixture of the settings tests: a recording backend that answers the capabilities
// a test gives, a temporary preference store, the English locale, the toolkit name "gtk" and a
// drain of signal writes on the test's loop.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "qor_core/capabilities.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_piece_settings_test {

using qor_core::Cap;
using qor_core::SupportLevel;

class SettingsTest : public qor_testing::HeadlessApp {
 protected:
  void SetUp() override {
    qor_testing::HeadlessApp::SetUp();
    home.use_as_app_dirs();
    if (sets_toolkit()) qor_core::set_toolkit_name("gtk");
    qor_localization::set_locale("en");
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {
      qor_reactive::post_main_task(
          [] { qor_core::run_when_tree_free([] { qor_reactive::drain_effects(); }); });
    }));
    // A desktop where everything the settings ask about is there.
    supports({Cap::AppMenu, Cap::MultiWindow, Cap::Appearance});
  }

  virtual bool sets_toolkit() const { return true; }

  void supports(std::initializer_list<Cap> caps) {
    for (Cap cap : caps) script().capabilities[cap] = SupportLevel::Supported;
  }
  void lacks(std::initializer_list<Cap> caps) {
    for (Cap cap : caps) script().capabilities.erase(cap);
  }

  // Runs the posted work: the drains signal writes ask for and posted tasks.
  void settle() { loop.run_until_idle(); }

  std::vector<std::string> calls_starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : calls()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  qor_core::NodeId root() {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
  }

  qor_testing::TempDir home;
};

}  // namespace qor_piece_settings_test
