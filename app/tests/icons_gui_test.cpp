// Loom's own icons as GTK draws them: each sidebar row shows the shape of its section's SVG
// (compiled into the program), in the theme's colour as the theme changes, and the preferences
// window's Items page carries its icon.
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
#include "qor_core/backend.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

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
    qor_reactive::with_owner(owner_, [&] {
      content(
          qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); }));
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
    ASSERT_TRUE(qor_testing::pump_until([] {
      const auto checkpoint = qor_core::with_tree([](qor_core::Tree& tree) {
        return qor_core::TreeCaptures(tree).request_capture(std::nullopt, 1);
      });
      return checkpoint && std::holds_alternative<qor_core::CaptureCompleted>(checkpoint.value());
    }));
  }
};

// Each sidebar row's leading image, in row order (null for a row whose first child is not one).
std::vector<GtkWidget*> sidebar_icons(GtkWidget* window) {
  const std::vector<GtkWidget*> lists = widgets_of_type(window, GTK_TYPE_LIST_BOX);
  const auto sidebar = std::find_if(lists.begin(), lists.end(), [](GtkWidget* list) {
    return gtk_widget_has_css_class(list, "navigation-sidebar");
  });
  std::vector<GtkWidget*> icons;
  if (sidebar == lists.end()) return icons;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(*sidebar), i);
       ++i) {
    GtkWidget* content = gtk_list_box_row_get_child(row);
    GtkWidget* first = content != nullptr ? gtk_widget_get_first_child(content) : nullptr;
    icons.push_back(first != nullptr && GTK_IS_IMAGE(first) ? first : nullptr);
  }
  return icons;
}

int luminance(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* px = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                     x * gdk_pixbuf_get_n_channels(pixbuf);
  return (px[0] * 299 + px[1] * 587 + px[2] * 114) / 1000;
}

TEST_F(LoomIcons, EachSidebarRowShowsItsSectionsOwnIcon) {
  const fs::path welcome_svg = images_dir() / "tab_welcome.svg";
  const fs::path items_svg = images_dir() / "tab_items.svg";
  ASSERT_TRUE(fs::is_regular_file(welcome_svg)) << "Loom's sources hold its images";
  show([](qor_core::NodeId root) { app_setup()(root); });

  const std::vector<GtkWidget*> icons = sidebar_icons(GTK_WIDGET(main_.window));
  ASSERT_GE(icons.size(), 2u) << "no sidebar";
  for (std::size_t i = 0; i < icons.size(); ++i) {
    ASSERT_NE(icons[i], nullptr) << "row " << i << " has no icon";
  }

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

// The sidebar's icons are drawn in the theme's colour, and a live change of appearance, either
// way, draws them again: light ink on the dark sidebar, dark ink on the light one.
TEST_F(LoomIcons, SidebarIconsFollowALiveAppearanceChange) {
  AdwStyleManager* style = adw_style_manager_get_default();
  adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_LIGHT);
  qor_toolkit_gtk::theme_startup();  // what the application's start-up connects
  show([](qor_core::NodeId root) { app_setup()(root); });
  const std::vector<GtkWidget*> icons = sidebar_icons(GTK_WIDGET(main_.window));
  ASSERT_GE(icons.size(), 2u);
  ASSERT_EQ(std::count(icons.begin(), icons.end(), nullptr), 0);

  const struct {
    AdwColorScheme scheme;
    bool dark;
  } changes[] = {{ADW_COLOR_SCHEME_FORCE_DARK, true}, {ADW_COLOR_SCHEME_FORCE_LIGHT, false}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.dark ? "to dark" : "to light");
    adw_style_manager_set_color_scheme(style, change.scheme);
    ASSERT_EQ(adw_style_manager_get_dark(style) != FALSE, change.dark);
    // The window once painted in the new appearance: its sidebar dark, or light (a capture may
    // find no frame, or the last one, while the style change is being drawn).
    GRef<GdkPixbuf> capture;
    const auto background_at = [&](GtkWidget* icon) {
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(icon, main_.content, &bounds)) return -1;
      return luminance(capture.get(), std::max(static_cast<int>(bounds.origin.x) - 2, 0),
                       static_cast<int>(bounds.origin.y));
    };
    ASSERT_TRUE(qor_testing::pump_until([&] {
      const qor::Expected<qor_core::Bytes> png =
          qor_core::with_tree([](qor_core::Tree& tree) { return tree.backend().capture_window(); });
      if (!png.ok()) return false;
      capture = test_support::decode_png(png.value());
      return capture &&
             (change.dark ? background_at(icons[0]) < 100 : background_at(icons[0]) > 150);
    })) << "the sidebar is never painted in the new appearance";
    for (GtkWidget* icon : icons) {
      graphene_rect_t bounds;
      ASSERT_TRUE(gtk_widget_compute_bounds(icon, main_.content, &bounds));
      const int left = static_cast<int>(std::lround(bounds.origin.x));
      const int top = static_cast<int>(std::lround(bounds.origin.y));
      const int size =
          static_cast<int>(std::lround(std::min(bounds.size.width, bounds.size.height)));
      ASSERT_GE(size, 12);
      // The row's background just left of the icon, and the icon's pixel farthest from it.
      const int background = background_at(icon);
      int ink = background;
      for (int y = top; y < top + size; ++y) {
        for (int x = left; x < left + size; ++x) {
          const int here = luminance(capture.get(), x, y);
          if (std::abs(here - background) > std::abs(ink - background)) ink = here;
        }
      }
      if (change.dark) {
        EXPECT_GT(ink - background, 120) << "ink " << ink << " on " << background;
      } else {
        EXPECT_GT(background - ink, 120) << "ink " << ink << " on " << background;
      }
    }
  }
  adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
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
