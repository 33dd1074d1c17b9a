// Loom as its windows name and show it: the About window's version with its build, and the
// application icon on the main window and in the About window.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app.hpp"
#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "picture_masks.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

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

// The main window as the shell builds it from Loom's description, and the About window opened
// after it: both show Loom's own picture, found by the icon theme under the application's id.
TEST_F(AppIdentity, TheMainAndAboutWindowsShowTheApplicationIcon) {
  qor::BorrowCell<qor_toolkit_gtk::Activation> activation;
  activation.borrow_mut()->description = build_app_description();
  qor_toolkit_gtk::assemble_shell_window(activation, app_.get());
  const GRef<GtkWindow> main_window = activation.borrow()->main_window.lock();
  ASSERT_TRUE(main_window);
  const char* icon = gtk_window_get_icon_name(main_window.get());
  ASSERT_NE(icon, nullptr) << "the main window has no icon";
  EXPECT_STREQ(icon, kAppId.data());
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  EXPECT_TRUE(gtk_icon_theme_has_icon(theme, icon));

  qor_core::register_main_description(build_app_description());
  qor_piece_settings::present_about_dialog(app_preferences().install());
  AdwAboutWindow* about = open_about_window();
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(adw_about_window_get_application_icon(about), icon);
  GtkImage* image = nullptr;
  ASSERT_TRUE(qor_testing::pump_until([&] {
    for (GtkWidget* found : test_support::widgets_of_type(GTK_WIDGET(about), GTK_TYPE_IMAGE)) {
      if (g_strcmp0(gtk_image_get_icon_name(GTK_IMAGE(found)), icon) == 0 &&
          gtk_widget_get_mapped(found) && gtk_widget_get_width(found) > 0) {
        image = GTK_IMAGE(found);
      }
    }
    return image != nullptr;
  })) << "the About window shows no image of the icon";

  // What the About window draws there is Loom's picture, not a blank or a stand-in.
  const qor::Expected<qor_core::Bytes> png = qor_core::with_tree(
      [&](qor_core::Tree& tree) { return tree.backend().capture_dialog(G_OBJECT(image)); });
  ASSERT_TRUE(png.ok()) << png.error();
  const GRef<GdkPixbuf> capture = test_support::decode_png(png.value());
  ASSERT_TRUE(capture);
  // The image is as wide as the window and draws the icon square in its middle.
  const int width = gdk_pixbuf_get_width(capture.get());
  const int size = std::min(width, gdk_pixbuf_get_height(capture.get()));
  ASSERT_GE(size, 32);
  const test_support::Mask drawn =
      test_support::drawn_mask(capture.get(), (width - size) / 2, 0, size);
  const test_support::Mask mark =
      test_support::svg_mask(test_support::images_dir() / "app_mark.svg", size);
  ASSERT_GT(mark.count(), 0);
  EXPECT_GT(test_support::overlap(drawn, mark), 0.6);
}

}  // namespace
}  // namespace qorapp::app_identity_gui_test
