// The symbolic icon cache and icon images on the test display, with a temporary cache home and
// asset roots.
#include <gtest/gtest.h>

#include <adwaita.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "icon_theme_fixture.hpp"
#include "images/icons.hpp"
#include "qor/hash.hpp"
#include "qor/thread_slot.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "vector/svg_paintable.hpp"

namespace qor_toolkit_gtk::icons_gui_test {
namespace {

namespace fs = std::filesystem;
using qor_core::GRef;

// The square spans units 4 to 20 of 24, so the centre of a rendering is filled while its border
// stays transparent, and the blue fill shows whether an icon was redrawn in another colour.
constexpr const char* kSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect x='4' y='4' "
    "width='16' height='16' fill='#3366cc'/></svg>";

// The directory name is the SipHash-1-3 of the path that /proc/self/exe links to, not of the
// binary's contents, padded with zeros to 16 hex digits.
std::string exe_hash() {
  return fmt::format("{:016x}", qor::siphash13(0, 0, fs::read_symlink("/proc/self/exe").native()));
}

// The error-code form of the iterator turns a missing directory into an empty set instead of an
// exception, so an empty result does not prove that the directory exists.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Gives each test a theme with a single icon, its own home and one asset folder that serves as
// both the SVG root and the image root. A test that changes the environment again calls
// settle_icon_theme() first.
class Icons : public testing::Test {
 protected:
  Icons() {
    home_.use_as_app_dirs();
    env_.set("QOR_VECTOR_SVG_ROOT", svgs_.path().string());
    env_.set("QOR_IMAGE_ROOT", svgs_.path().string());
  }
  ~Icons() override {
    settle_icon_theme();  // before the environment is put back
    // One test forces dark and light; later tests in the process expect the default scheme.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    qor::reset_thread_state_for_tests();
  }

  // Spells out the expected location independently of icon_cache_dir(), for the case where the
  // cache falls back to .cache under the home directory.
  fs::path cache() const { return home_.path() / ".cache" / "qor" / "symbolic" / exe_hash(); }
  // The stream is a temporary, closed at the end of its statement, so the file is complete before
  // the path is returned. A subfolder in `file` has to exist already, since opening a stream
  // creates none.
  fs::path asset(const std::string& file, const std::string& content = kSquare) {
    std::ofstream(svgs_.path() / file) << content;
    return svgs_.path() / file;
  }

  // Members are destroyed in reverse order: env_ puts the environment back first, and only then
  // does theme_ restore the display's theme, which starts another load. Declared the other way
  // round, that restore would come before the environment change.
  OnlyTheseIcons theme_{"list-add-symbolic"};
  qor_testing::TempDir home_;
  qor_testing::TempDir svgs_;
  qor_testing::ScopedEnv env_;
};

TEST_F(Icons, CacheDirectoryFollowsTheCacheHome) {
  EXPECT_EQ(icon_cache_dir(), cache());
  EXPECT_TRUE(fs::is_directory(cache()));
  // Drops what the thread keeps between calls, so that the next icon_cache_dir() has to look at
  // the changed environment.
  qor::reset_thread_state_for_tests();
  // A relative XDG_CACHE_HOME does not count.
  settle_icon_theme();
  env_.set("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(icon_cache_dir(), cache());
  qor::reset_thread_state_for_tests();
  const fs::path absolute = home_.path() / "elsewhere";
  settle_icon_theme();
  env_.set("XDG_CACHE_HOME", absolute.string());
  // An absolute XDG_CACHE_HOME is used as it stands, with no .cache component added.
  EXPECT_EQ(icon_cache_dir(), absolute / "qor" / "symbolic" / exe_hash());
}

TEST_F(Icons, WithoutACacheHomeNothingIsWritten) {
  settle_icon_theme();
  env_.unset("XDG_CACHE_HOME").unset("HOME");
  // The asset exists, so resolve_icon() can fail below only for want of a place to render it.
  asset("logo.svg");
  EXPECT_EQ(icon_cache_dir(), std::nullopt);
  EXPECT_EQ(blank_symbolic_icon(), std::nullopt);
  EXPECT_EQ(ensure_symbol_icon(1), std::nullopt);
  EXPECT_EQ(resolve_icon("logo"), std::nullopt);
  EXPECT_FALSE(fs::exists(home_.path() / ".cache"));
  // A symbol the theme has needs no cache.
  EXPECT_EQ(ensure_symbol_icon(0), "list-add-symbolic");
}

TEST_F(Icons, BlankAndSymbolIconsAreWrittenOnceAndFound) {
  EXPECT_EQ(blank_symbolic_icon(), "qor-blank-symbolic");
  EXPECT_EQ(ensure_symbol_icon(0), "list-add-symbolic");  // the theme's own: no file
  EXPECT_EQ(ensure_symbol_icon(1), "qor-remove-symbolic");
  EXPECT_EQ(ensure_symbol_icon(34), "qor-zoomreset-symbolic");
  EXPECT_EQ(ensure_symbol_icon(53), std::nullopt);  // Text has no drawing
  EXPECT_EQ(ensure_symbol_icon(200), std::nullopt);
  // The exact set also shows that symbol 0, which the theme supplies, and the refused 53 and 200
  // left no files behind.
  EXPECT_EQ(names_in(cache()), (std::set<std::string>{"qor-blank-symbolic.symbolic.png",
                                                      "qor-remove-symbolic.symbolic.png",
                                                      "qor-zoomreset-symbolic.symbolic.png"}));
  const auto icon = GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file((cache() / "qor-remove-symbolic.symbolic.png").c_str(), nullptr));
  ASSERT_TRUE(icon);
  EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 80);
  EXPECT_EQ(gdk_pixbuf_get_height(icon.get()), 80);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon.get()));
  const auto blank = GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file((cache() / "qor-blank-symbolic.symbolic.png").c_str(), nullptr));
  ASSERT_TRUE(blank);
  EXPECT_EQ(gdk_pixbuf_get_width(blank.get()), 20);
  // Byte 3 is the alpha of the first RGBA pixel: the blank icon is transparent there.
  EXPECT_EQ(gdk_pixbuf_get_pixels(blank.get())[3], 0);
}

TEST_F(Icons, AssetIconsAreRenderedAgainOnlyWhenTheSvgIsNewer) {
  const fs::path svg = asset("logo.svg");
  ASSERT_EQ(resolve_icon("logo"), "logo-symbolic");
  const fs::path png = cache() / "logo-symbolic.symbolic.png";
  {
    const auto held = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
    ASSERT_TRUE(held);
    GdkPixbuf* rendered = held.get();
    EXPECT_EQ(gdk_pixbuf_get_width(rendered), 80);
    // Steps to row 40, column 40 of the 80-pixel image. That is unit 12 of the SVG's 24, well
    // inside the square. Rows are stepped by the rowstride because they may be padded.
    const guchar* inside = gdk_pixbuf_get_pixels(rendered) +
                           40 * gdk_pixbuf_get_rowstride(rendered) +
                           40 * gdk_pixbuf_get_n_channels(rendered);
    EXPECT_EQ((std::array<int, 4>{inside[0], inside[1], inside[2], inside[3]}),
              (std::array<int, 4>{0, 0, 0, 255}));  // drawn black, alpha kept
  }

  // Unchanged: the file stays as it is (here: a marker that is no PNG at all).
  std::ofstream(png, std::ios::trunc) << "marker";
  // Times are set explicitly rather than left to the clock, whose steps may be too coarse to order
  // two quick writes. With the SVG at t, the PNG gets t+5 and counts as current; the SVG is then
  // moved to t+10 and is newer.
  fs::last_write_time(png, fs::last_write_time(svg) + std::chrono::seconds(5));
  EXPECT_EQ(resolve_icon("logo"), "logo-symbolic");
  // Six bytes is the length of "marker", so the file was not rewritten. A real PNG is longer, as
  // its signature alone takes eight.
  EXPECT_EQ(fs::file_size(png), 6u);
  // Touched after its PNG: rendered again.
  fs::last_write_time(svg, fs::last_write_time(png) + std::chrono::seconds(5));
  EXPECT_EQ(resolve_icon("logo"), "logo-symbolic");
  EXPECT_GT(fs::file_size(png), 6u);
  // Written through a temporary file renamed into place: only the final name is left.
  EXPECT_EQ(names_in(cache()), (std::set<std::string>{"logo-symbolic.symbolic.png"}));
}

TEST_F(Icons, AssetNamesThatLeaveTheCacheAreRefused) {
  fs::create_directories(svgs_.path() / "sub");
  asset("sub/inner.svg");
  // Puts a real SVG beside the asset folder: for a folder /tmp/abc it is /tmp/abc-up.svg, reached
  // by the name "../abc-up". Like sub/inner.svg, it exists, so the refusal is about the name and
  // not about a missing file.
  std::ofstream(svgs_.path().parent_path() / (svgs_.path().filename().string() + "-up.svg"))
      << kSquare;
  for (const std::string& name :
       {std::string("sub/inner"), std::string(".."),
        std::string("../") + svgs_.path().filename().string() + "-up", std::string()}) {
    EXPECT_EQ(resolve_icon(name), std::nullopt) << name;
  }
  // This file lies outside svgs_, so it is removed by hand. The checks above are EXPECTs, which do
  // not return early and skip this.
  fs::remove(svgs_.path().parent_path() / (svgs_.path().filename().string() + "-up.svg"));
  EXPECT_TRUE(names_in(cache()).empty());
  EXPECT_EQ(resolve_icon("missing"), std::nullopt);
}

// An application that keeps its SVGs with its pictures, in an image root: they are still its
// icons, rendered into the cache and drawn as vectors; a raster is no themed asset icon.
TEST_F(Icons, SvgsInAnImageRootAreTheApplicationsIcons) {
  const qor_testing::TempDir images;
  std::ofstream(images.path() / "tab.svg") << kSquare;
  const auto png = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4));
  ASSERT_TRUE(
      gdk_pixbuf_save(png.get(), (images.path() / "photo.png").c_str(), "png", nullptr, nullptr));
  settle_icon_theme();
  // Only the image root moves; the SVG root still points at the empty svgs_, so "tab" can be found
  // only through the image root.
  env_.set("QOR_IMAGE_ROOT", images.path().string());
  EXPECT_EQ(resolve_icon("tab"), "tab-symbolic");
  EXPECT_TRUE(fs::is_regular_file(cache() / "tab-symbolic.symbolic.png"));
  EXPECT_EQ(application_icon_name("tab"), "tab-symbolic");
  EXPECT_EQ(resolve_icon("photo"), std::nullopt);
  EXPECT_EQ(application_icon_name("list-add-symbolic"), "list-add-symbolic");
  // A name that is neither an asset nor in the theme gives nothing, whereas the theme's own icon
  // above comes back under its unchanged name.
  EXPECT_EQ(application_icon_name("no-such-icon"), std::nullopt);
  const auto image = build_icon_image("tab", std::nullopt);
  ASSERT_TRUE(image);
  EXPECT_TRUE(is_qor_svg_paintable(gtk_image_get_paintable(GTK_IMAGE(image->get()))));
  // Waits for any load still running before `images` is deleted at the end of this scope, which
  // happens ahead of the fixture's destructor.
  settle_icon_theme();
}

TEST(TintPixbuf, RecoloursOnlyPixbufsWithAlpha) {
  const auto rgb = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2));
  // The fill value is 0xRRGGBBAA, and its last byte is ignored for a pixbuf without alpha. Red
  // staying 0x10 instead of becoming 200 shows that the tint left the pixbuf alone.
  gdk_pixbuf_fill(rgb.get(), 0x10203000u);
  tint_pixbuf(rgb.get(), 200, 100, 50);
  EXPECT_EQ(gdk_pixbuf_get_pixels(rgb.get())[0], 0x10);
  const auto rgba = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2));
  gdk_pixbuf_fill(rgba.get(), 0x10203040u);
  tint_pixbuf(rgba.get(), 200, 100, 50);
  // Points at the last pixel, row 1 and column 2 of the 3 x 2 image at 4 bytes each, so a loop
  // that stops short of the end fails here. Its alpha must still be 0x40.
  const guchar* last =
      gdk_pixbuf_get_pixels(rgba.get()) + gdk_pixbuf_get_rowstride(rgba.get()) + 2 * 4;
  EXPECT_EQ((std::array<int, 4>{last[0], last[1], last[2], last[3]}),
            (std::array<int, 4>{200, 100, 50, 0x40}));
}

TEST_F(Icons, IconImagesFollowTheAppearanceUnlessTinted) {
  asset("logo.svg");
  EXPECT_EQ(build_icon_image("missing", std::nullopt), std::nullopt);
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
  const auto dark = build_icon_image("logo", std::nullopt);
  ASSERT_TRUE(dark);
  // The paintable is borrowed from the image, so `dark` has to stay alive while it is used.
  GdkPaintable* paintable = gtk_image_get_paintable(GTK_IMAGE(dark->get()));
  ASSERT_TRUE(is_qor_svg_paintable(paintable));
  // Without a tint of its own, the icon is white under the forced dark scheme; the explicit red
  // below wins over that scheme.
  EXPECT_EQ(svg_tint(paintable), (qor_core::Rgba{1, 1, 1, 1}));
  // The icon size is 20, not the 24 that the SVG declares.
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), 20);
  const auto own = build_icon_image("logo", qor_core::Rgba{1, 0, 0, 1});
  EXPECT_EQ(svg_tint(gtk_image_get_paintable(GTK_IMAGE(own->get()))), (qor_core::Rgba{1, 0, 0, 1}));
  // A raster asset becomes one colour; light grey without a tint.
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
  const auto png = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
  gdk_pixbuf_fill(png.get(), 0xff0000ffu);
  ASSERT_TRUE(
      gdk_pixbuf_save(png.get(), (svgs_.path() / "photo.png").c_str(), "png", nullptr, nullptr));
  const auto raster = build_icon_image("photo", std::nullopt);
  ASSERT_TRUE(raster);
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(raster->get())), 20);
  GdkTexture* texture = GDK_TEXTURE(gtk_image_get_paintable(GTK_IMAGE(raster->get())));
  // Room for 4 x 4 pixels of 4 bytes, with a stride of 16. The download writes the texture's full
  // size, so this buffer must grow with the saved photo.
  guchar pixel[4 * 4 * 4];
  gdk_texture_download(texture, pixel, 4 * 4);  // B, G, R, A
  EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
            (std::array<int, 4>{26, 26, 26, 255}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::icons_gui_test

namespace qor_toolkit_gtk::icons_gui_test {
namespace {

// Compares whole strings, so `dir` must be spelled exactly as it was added. The path list is a
// newly allocated, null-terminated array, which GOwned frees.
bool on_search_path(const std::string& dir) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  const qor_core::GOwned<gchar*> paths(gtk_icon_theme_get_search_path(theme));
  bool found = false;
  for (gchar** p = paths.get(); p != nullptr && *p != nullptr; ++p) found = found || dir == *p;
  return found;
}

TEST(WindowIcon, NeedsBothVariables) {
  // Declared first and so destroyed last: its destructor restores the saved search path, which
  // also drops the folder that apply_icon_env() adds.
  OnlyTheseIcons theme;
  qor_testing::TempDir icons;
  qor_testing::ScopedEnv env;
  env.set("QOR_ICON_NAME", "org.example.Notes").unset("QOR_ICON_THEME_DIR");
  GtkWidget* window = gtk_window_new();
  apply_icon_env(GTK_WINDOW(window));
  // A name without a theme folder leaves the window untouched.
  EXPECT_EQ(gtk_window_get_icon_name(GTK_WINDOW(window)), nullptr);
  env.set("QOR_ICON_THEME_DIR", icons.path().string());
  apply_icon_env(GTK_WINDOW(window));
  EXPECT_STREQ(gtk_window_get_icon_name(GTK_WINDOW(window)), "org.example.Notes");
  EXPECT_TRUE(on_search_path(icons.path().string()));
  // GTK itself holds a reference to a toplevel window, so it must be destroyed explicitly.
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace qor_toolkit_gtk::icons_gui_test
