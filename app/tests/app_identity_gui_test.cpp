// Loom as its About window names it: the version with its build.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <string>

#include "app.hpp"
#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::app_identity_gui_test {
namespace {

using qor_core::GRef;

AdwAboutWindow* open_about_window() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto item = GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (ADW_IS_ABOUT_WINDOW(item.get())) return ADW_ABOUT_WINDOW(item.get());
  }
  return nullptr;
}

class AppIdentity : public test_support::LoomWindowTest {
 protected:
  AppIdentity() : LoomWindowTest(std::string(kAppId)) {}
  void TearDown() override {
    if (AdwAboutWindow* about = open_about_window()) gtk_window_destroy(GTK_WINDOW(about));
    LoomWindowTest::TearDown();
  }
};

TEST_F(AppIdentity, AboutShowsTheVersionWithItsBuild) {
  const qor_core::AppDescription description = build_app_description();
  qor_core::register_main_description(description);
  qor_piece_settings::present_about_dialog(app_preferences().install());
  AdwAboutWindow* about = open_about_window();
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(adw_about_window_get_version(about), "0.5.0 (8)");
}

}  // namespace
}  // namespace qorapp::app_identity_gui_test
