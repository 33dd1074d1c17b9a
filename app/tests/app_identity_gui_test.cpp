// Loom as its windows name it: the main window carries Loom's own icon, drawn from the picture
// among its images, and the About window shows that icon with the version and its build.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app.hpp"
#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qorapp::app_identity_gui_test {
namespace {

namespace fs = std::filesystem;
using qor_core::GRef;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path images_dir() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path() / "images";
}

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

TEST_F(AppIdentity, TheMainWindowAndAboutShowLoomsIconVersionAndBuild) {
  const qor_core::AppDescription description = build_app_description();
  ASSERT_EQ(description.icon, "app_mark");
  qor_core::register_main_description(description);
  GtkWindow* window = GTK_WINDOW(main_.window);
  qor_toolkit_gtk::apply_application_icon(window, description, kAppId);
  EXPECT_STREQ(gtk_window_get_icon_name(window), "dev.qor.loom.Starter");
  EXPECT_STREQ(gtk_window_get_default_icon_name(), "dev.qor.loom.Starter");

  // The theme draws that name from Loom's own picture, in full colour.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  const auto paintable = GRef<GtkIconPaintable>::adopt(gtk_icon_theme_lookup_icon(
      theme, "dev.qor.loom.Starter", nullptr, 64, 1, GTK_TEXT_DIR_NONE,
      static_cast<GtkIconLookupFlags>(0)));
  ASSERT_TRUE(paintable);
  const auto file = GRef<GFile>::adopt(gtk_icon_paintable_get_file(paintable.get()));
  ASSERT_TRUE(file);
  const qor_core::GOwned<gchar> path(g_file_get_path(file.get()));
  ASSERT_NE(path.get(), nullptr);
  EXPECT_EQ(file_text(path.get()), file_text(images_dir() / "app_mark.svg")) << path.get();

  qor_piece_settings::present_about_dialog(app_preferences().install());
  AdwAboutWindow* about = open_about_window();
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(adw_about_window_get_version(about), "0.5.0 (8)");
  EXPECT_STREQ(adw_about_window_get_application_icon(about), "dev.qor.loom.Starter");
}

}  // namespace
}  // namespace qorapp::app_identity_gui_test
