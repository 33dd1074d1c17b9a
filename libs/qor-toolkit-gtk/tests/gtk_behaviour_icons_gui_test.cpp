// A plain GTK icon theme still answers has_icon only for icons of theme folders, not for a loose
// file of a search path folder that a look-up finds (IconThemeLooseFiles).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gtk_behaviour_fixture.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_icons_gui_test {
namespace {

using qor_core::GRef;

TEST(GtkBehaviourIcons, HasIconMissesALooseFileThatALookUpFinds) {
  if (!correction_needed(GtkCorrection::IconThemeLooseFiles)) {
    GTEST_SKIP() << "not needed on this GTK";
  }
  const qor_testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "qor-loose-test-icon.svg";
  std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                         "<rect width='16' height='16'/></svg>";
  // A theme of its own, with no other folder to search: the display's stays as it was.
  const auto theme = GRef<GtkIconTheme>::adopt(gtk_icon_theme_new());
  const std::string folder = dir.path().string();
  const char* const search_path[] = {folder.c_str(), nullptr};
  gtk_icon_theme_set_search_path(theme.get(), search_path);

  const auto icon = GRef<GtkIconPaintable>::adopt(
      gtk_icon_theme_lookup_icon(theme.get(), "qor-loose-test-icon", nullptr, 16, 1,
                                 GTK_TEXT_DIR_NONE, static_cast<GtkIconLookupFlags>(0)));
  ASSERT_TRUE(icon);
  const auto found = GRef<GFile>::adopt(gtk_icon_paintable_get_file(icon.get()));
  ASSERT_TRUE(found);
  const qor_core::GOwned<gchar> found_path(g_file_get_path(found.get()));
  ASSERT_NE(found_path.get(), nullptr);
  EXPECT_TRUE(std::filesystem::equivalent(found_path.get(), file)) << found_path.get();
  EXPECT_FALSE(gtk_icon_theme_has_icon(theme.get(), "qor-loose-test-icon"))
      << no_longer_message("IconThemeLooseFiles",
                           "answers has_icon false for a loose icon file of a search path folder");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_icons_gui_test
