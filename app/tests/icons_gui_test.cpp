// Loom's own icons as GTK draws them: each sidebar row shows the shape of its section's SVG from
// images/ beside the executable, and the preferences window's Items page carries its icon.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "picture_masks.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::icons_gui_test {
namespace {

namespace fs = std::filesystem;
using qor_core::GRef;

using test_support::alpha_mask;
using test_support::drawn_mask;
using test_support::images_dir;
using test_support::Mask;
using test_support::overlap;
using test_support::svg_mask;
using test_support::widgets_of_type;

class LoomIcons : public test_support::LoomWindowTest {
 protected:
  LoomIcons() : LoomWindowTest("dev.qor.loom.IconsTest") {}

  // Builds `content` under the root, shows the window and waits for a frame painted after it.
  template <class F>
  void show(F content) {
    qor_reactive::with_owner(
        owner_, [&] { content(qor_core::with_tree([](qor_core::Tree& t) { return t.root(); })); });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
    ASSERT_TRUE(qor_testing::pump_until([] {
      const auto checkpoint = qor_core::with_tree(
          [](qor_core::Tree& tree) { return tree.request_capture(std::nullopt, 1); });
      return checkpoint && std::holds_alternative<qor_core::CaptureCompleted>(checkpoint.value());
    }));
  }
};

TEST_F(LoomIcons, EachSidebarRowShowsItsSectionsOwnIcon) {
  const fs::path welcome_svg = images_dir() / "tab_welcome.svg";
  const fs::path items_svg = images_dir() / "tab_items.svg";
  ASSERT_TRUE(fs::is_regular_file(welcome_svg)) << "the build puts Loom's images beside it";
  show([](qor_core::NodeId root) { app_setup()(root); });

  const std::vector<GtkWidget*> lists =
      widgets_of_type(GTK_WIDGET(main_.window), GTK_TYPE_LIST_BOX);
  const auto sidebar = std::find_if(lists.begin(), lists.end(), [](GtkWidget* list) {
    return gtk_widget_has_css_class(list, "navigation-sidebar");
  });
  ASSERT_NE(sidebar, lists.end());
  // Each row's leading image, in row order.
  std::vector<GtkWidget*> icons;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(*sidebar), i);
       ++i) {
    GtkWidget* content = gtk_list_box_row_get_child(row);
    GtkWidget* first = content != nullptr ? gtk_widget_get_first_child(content) : nullptr;
    ASSERT_TRUE(first != nullptr && GTK_IS_IMAGE(first)) << "row " << i << " has no icon";
    icons.push_back(first);
  }
  ASSERT_GE(icons.size(), 2u);

  const qor::Expected<qor_core::Bytes> png =
      qor_core::with_tree([](qor_core::Tree& tree) { return tree.backend().capture_window(); });
  ASSERT_TRUE(png.ok()) << png.error();
  const GRef<GdkPixbuf> decoded = test_support::decode_png(png.value());
  ASSERT_TRUE(decoded);
  GdkPixbuf* capture = decoded.get();

  std::vector<Mask> drawn;
  for (GtkWidget* icon : icons) {
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(icon, main_.content, &bounds));
    const int size = static_cast<int>(std::lround(std::min(bounds.size.width, bounds.size.height)));
    ASSERT_GE(size, 12);
    drawn.push_back(drawn_mask(capture, static_cast<int>(std::lround(bounds.origin.x)),
                               static_cast<int>(std::lround(bounds.origin.y)), size));
  }
  const Mask welcome = svg_mask(welcome_svg, drawn[0].size);
  const Mask items = svg_mask(items_svg, drawn[1].size);
  ASSERT_GT(welcome.count(), 0);
  ASSERT_GT(items.count(), 0);
  // Each row draws its own SVG's shape, and not the other's.
  EXPECT_GT(overlap(drawn[0], welcome), 0.6);
  EXPECT_GT(overlap(drawn[1], items), 0.6);
  EXPECT_LT(overlap(drawn[0], items), overlap(drawn[0], welcome) - 0.15);
  EXPECT_LT(overlap(drawn[1], welcome), overlap(drawn[1], items) - 0.15);
  EXPECT_LT(overlap(drawn[0], drawn[1]), 0.6) << "the two rows show the same picture";
}

TEST_F(LoomIcons, ThePreferencesItemsPageShowsItsOwnIcon) {
  show([](qor_core::NodeId root) {
    auto panel = qor_piece_settings::preferences_panel_content(app_preferences().install());
    ASSERT_TRUE(panel.has_value());
    qor_core::build_any(std::move(*panel), root);
  });
  std::optional<std::string> icon_name;
  for (GtkWidget* page : widgets_of_type(main_.content, ADW_TYPE_PREFERENCES_PAGE)) {
    const char* name = adw_preferences_page_get_name(ADW_PREFERENCES_PAGE(page));
    const char* icon = adw_preferences_page_get_icon_name(ADW_PREFERENCES_PAGE(page));
    if (g_strcmp0(name, "items") == 0 && icon != nullptr) icon_name = icon;
  }
  ASSERT_EQ(icon_name, "tab_items-symbolic");

  // The icon theme draws that name from the picture rendered out of Loom's SVG.
  constexpr int kSize = 32;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  const auto paintable = GRef<GtkIconPaintable>::adopt(
      gtk_icon_theme_lookup_icon(theme, icon_name->c_str(), nullptr, kSize, 1, GTK_TEXT_DIR_NONE,
                                 static_cast<GtkIconLookupFlags>(0)));
  ASSERT_TRUE(paintable);
  const auto file = GRef<GFile>::adopt(gtk_icon_paintable_get_file(paintable.get()));
  ASSERT_TRUE(file);
  const qor_core::GOwned<gchar> path(g_file_get_path(file.get()));
  ASSERT_NE(path.get(), nullptr);
  EXPECT_TRUE(fs::path(path.get()).filename() == "tab_items-symbolic.symbolic.png") << path.get();
  const auto drawn = GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file_at_scale(path.get(), kSize, kSize, TRUE, nullptr));
  const Mask shown = alpha_mask(drawn.get(), kSize);
  EXPECT_GT(overlap(shown, svg_mask(images_dir() / "tab_items.svg", kSize)), 0.8);
  EXPECT_LT(overlap(shown, svg_mask(images_dir() / "tab_welcome.svg", kSize)), 0.6);
}

}  // namespace
}  // namespace qorapp::icons_gui_test
