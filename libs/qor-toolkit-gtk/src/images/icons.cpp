// The symbolic icon cache, asset icon images and the window icon.
#include "images/icons.hpp"

#include <adwaita.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <tuple>

#include "backend/backend_lookups.hpp"
#include "corrections/gtk_corrections.hpp"
#include "qor/env.hpp"
#include "qor/file_replace.hpp"
#include "qor/hash.hpp"
#include "qor/text.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/symbols.hpp"
#include "vector/assets.hpp"
#include "vector/svg_paintable.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace fs = std::filesystem;
using qor_core::GOwned;
using qor_core::GRef;

// The box, in pixels, that symbols and asset vectors are rasterised into for the cache. The cached
// files are not keyed by it, so PNGs already on disk keep their old size after a change here.
constexpr int kRenderedPixels = 80;
constexpr int kBlankPixels = 20;
constexpr int kImagePixels = 20;
// The foreground of a light appearance as a channel byte. Rasters take it as it is and vectors
// take it as 26 / 255, about 0.102, through theme_foreground, so both kinds of icon match.
constexpr std::uint8_t kLightGrey = 26;

// An empty outer optional means undecided. A set outer one with an empty inner one means that no
// folder could be had, and that answer is held too.
struct IconCacheState {
  // Decided once for each cache home: the outer optional says whether it was, and `base` holds
  // the home it was decided for.
  std::optional<std::optional<fs::path>> dir;
  std::optional<fs::path> base;
};

thread_local constinit qor::ThreadSlot<IconCacheState> t_icon_cache{"icon cache state"};

// Null without a default display, so callers check before using it. The theme belongs to GTK and
// is not unreferenced here.
GtkIconTheme* display_icon_theme() {
  GdkDisplay* display = gdk_display_get_default();
  return display == nullptr ? nullptr : gtk_icon_theme_get_for_display(display);
}

// GTK 4.8's gtk_icon_theme_has_icon sees only themed icons, not the loose files of a search
// path directory such as the cache: those count when a look-up resolves to a file of the name.
bool theme_knows(GtkIconTheme* theme, const std::string& name) {
  if (gtk_icon_theme_has_icon(theme, name.c_str())) return true;
  if (!correction_needed(GtkCorrection::IconThemeLooseFiles)) return false;
  const auto icon = GRef<GtkIconPaintable>::adopt(
      gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, kBlankPixels, 1, GTK_TEXT_DIR_NONE,
                                 static_cast<GtkIconLookupFlags>(0)));
  if (!icon) return false;
  const auto file = GRef<GFile>::adopt(gtk_icon_paintable_get_file(icon.get()));
  if (!file) return false;
  const GOwned<gchar> base(g_file_get_basename(file.get()));
  // The added dot makes the whole name match: "qor-a" is not found in
  // "qor-a-symbolic.symbolic.png", while "qor-a-symbolic" is.
  return base != nullptr && std::string_view(base.get()).starts_with(name + ".");
}

// The last step of each function that writes to the cache: a file on disk is of no use to a caller
// until the theme resolves its name. Gives none when there is no display.
std::optional<std::string> if_theme_has(std::string name) {
  GtkIconTheme* theme = display_icon_theme();
  if (theme == nullptr || !theme_knows(theme, name)) return std::nullopt;
  return name;
}

std::optional<fs::path> cache_base() {
  if (auto xdg = qor::env_text("XDG_CACHE_HOME")) {
    fs::path base(*xdg);
    // A relative XDG_CACHE_HOME is ignored, as the base directory specification asks, and the
    // choice falls to HOME.
    if (base.is_absolute()) return base;
  }
  if (auto home = qor::env_text("HOME")) return fs::path(*home) / ".cache";
  return std::nullopt;
}

std::optional<fs::path> decide_cache_dir(const std::optional<fs::path>& base) {
  if (!base) return std::nullopt;
  std::error_code error;
  // The folder's name is a hash of the executable's path, written as 16 hexadecimal digits.
  // Programs at different paths therefore keep apart, while a program rebuilt at the same path
  // finds the PNGs of its earlier build.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) return std::nullopt;
  const fs::path dir =
      *base / "qor" / "symbolic" / fmt::format("{:016x}", qor::siphash13(0, 0, exe.native()));
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir)) return std::nullopt;
  // Icons are handed to GTK by name, so the folder must be in the theme's search path before any
  // name in it can resolve.
  if (GtkIconTheme* theme = display_icon_theme()) {
    gtk_icon_theme_add_search_path(theme, dir.c_str());
  }
  return dir;
}

// Saves the pixbuf as PNG through a temporary file renamed into place, so an interrupted write
// never leaves a truncated icon that later runs would reuse.
bool save_png(GdkPixbuf* pixbuf, const fs::path& target) {
  GOwned<gchar> buffer;
  gsize size = 0;
  // Encoding goes to memory first, so the target is touched only once the complete PNG exists.
  if (!gdk_pixbuf_save_to_buffer(pixbuf, qor_core::out_param(buffer), &size, "png", nullptr,
                                 nullptr)) {
    return false;
  }
  return qor::replace_file(target, std::string_view(buffer.get(), size)).ok();
}

// Black in every pixel, alpha kept, then saved.
bool save_symbolic(GdkPixbuf* rendered, const fs::path& target) {
  // This makes a new pixbuf and leaves the caller's alone. It also guarantees the fourth channel,
  // without which tint_pixbuf would change nothing. A picture that had no alpha comes out opaque,
  // hence a solid black rectangle.
  const auto with_alpha = GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(rendered, FALSE, 0, 0, 0));
  if (!with_alpha) return false;
  // GTK reads the colour channels of a .symbolic.png as shares of its success, warning and error
  // colours. Black has none of them, which leaves the plain foreground colour, with the shape held
  // in alpha.
  tint_pixbuf(with_alpha.get(), 0, 0, 0);
  return save_png(with_alpha.get(), target);
}

// The order of the fields matters: the defaulted comparison goes by seconds first and then by
// nanoseconds, so {5, 900} is before {6, 0}.
struct ModifiedTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  auto operator<=>(const ModifiedTime&) const = default;
};

std::optional<ModifiedTime> modified_time(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return ModifiedTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// True when the PNG is missing, when the source cannot be examined, or when the source is strictly
// newer. Equal times keep the PNG, and so does a source replaced by one with an older time stamp.
bool needs_render(const fs::path& svg, const fs::path& png) {
  const auto png_time = modified_time(png);
  const auto svg_time = modified_time(svg);
  return !png_time || !svg_time || *svg_time > *png_time;
}

// The name becomes one component of a path in the cache folder. A slash or ".." would lead out of
// that folder, and a NUL would cut the path short where it is passed as a C string.
bool safe_asset_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::uint8_t icon_channel_byte(double value) {
  const double scaled = value * 255.0;
  // Written as a negation so that NaN gives 0 as well, since converting it to an integer is
  // undefined. Fractions are cut off: 0.5 gives 127.5 and then 127, and 2.0 is held at 255.
  if (!(scaled > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(scaled, 255.0));
}

}  // namespace

void apply_icon_env(GtkWindow* window) {
  const auto dir = qor::env_text("QOR_ICON_THEME_DIR");
  const auto name = qor::env_text("QOR_ICON_NAME");
  GtkIconTheme* theme = display_icon_theme();
  if (!dir || !name || theme == nullptr) return;
  gtk_icon_theme_add_search_path(theme, dir->c_str());
  gtk_window_set_icon_name(window, name->c_str());
}

std::optional<fs::path> icon_cache_dir() {
  IconCacheState& state = t_icon_cache.get();
  // The folder follows the cache home the environment names now, not the one of the first call.
  std::optional<fs::path> base = cache_base();
  if (!state.dir || state.base != base) {
    // This has to come before the next line, which moves from `base`.
    state.dir = decide_cache_dir(base);
    state.base = std::move(base);
  }
  return *state.dir;
}

// Setting the search path, even to its present value, makes GTK read the folders again. Call it
// after writing a file and before asking for its name, or the theme may answer from what it read
// earlier.
void refresh_icon_theme() {
  GtkIconTheme* theme = display_icon_theme();
  if (theme == nullptr) return;
  const GOwned<gchar*> paths(gtk_icon_theme_get_search_path(theme));
  gtk_icon_theme_set_search_path(theme, paths.get());
}

std::optional<std::string> blank_symbolic_icon() {
  const auto dir = icon_cache_dir();
  if (!dir) return std::nullopt;
  // GTK takes ".symbolic.png" as one suffix, so the icon's name is "qor-blank-symbolic". The other
  // PNGs of the cache are named the same way.
  const fs::path file = *dir / "qor-blank-symbolic.symbolic.png";
  std::error_code error;
  if (!fs::exists(file, error)) {
    const auto blank = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kBlankPixels, kBlankPixels));
    // Zero is transparent black in RGBA, so the icon takes up room and shows nothing.
    gdk_pixbuf_fill(blank.get(), 0);
    if (!save_png(blank.get(), file)) return std::nullopt;
    refresh_icon_theme();
  }
  return if_theme_has("qor-blank-symbolic");
}

// A standard icon name wins and is returned without asking the theme or touching the cache. Other
// symbols are drawn from their markup, once for each name.
std::optional<std::string> ensure_symbol_icon(std::uint8_t code) {
  if (auto standard = symbol_icon_name(code)) return std::string(*standard);
  const auto symbol = qor_core::symbol_from_id(code);
  if (!symbol) return std::nullopt;
  const std::optional<std::string> markup = qor_core::symbol_svg_markup(*symbol);
  if (!markup) return std::nullopt;
  const auto dir = icon_cache_dir();
  if (!dir) return std::nullopt;
  const std::string icon = "qor-" + qor::ascii_lower(qor_core::symbol_name(*symbol)) + "-symbolic";
  const fs::path file = *dir / (icon + ".symbolic.png");
  std::error_code error;
  // Only existence is checked, as markup has no time stamp to compare. A PNG drawn from earlier
  // markup under the same name goes on being used.
  if (!fs::exists(file, error)) {
    // The stream reads the string in place without copying it, so `markup` must outlive it.
    const auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        markup->data(), static_cast<gssize>(markup->size()), nullptr));
    // TRUE keeps the proportions: markup twice as wide as high gives 80 by 40 pixels.
    const auto rendered = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_stream_at_scale(
        stream.get(), kRenderedPixels, kRenderedPixels, TRUE, nullptr, nullptr));
    if (!rendered || !save_symbolic(rendered.get(), file)) return std::nullopt;
    refresh_icon_theme();
  }
  return if_theme_has(icon);
}

// Takes vector assets only; a raster one gives none, as an unknown name does. The asset "save"
// becomes the icon "save-symbolic", kept in "save-symbolic.symbolic.png" and drawn again when its
// source is newer.
std::optional<std::string> resolve_icon(std::string_view asset) {
  if (!safe_asset_name(asset)) return std::nullopt;
  const std::optional<AssetFile> svg = find_icon_file(asset);
  if (!svg || svg->format != AssetFormat::Vector) return std::nullopt;
  const auto dir = icon_cache_dir();
  if (!dir) return std::nullopt;
  const std::string icon = std::string(asset) + "-symbolic";
  const fs::path file = *dir / (icon + ".symbolic.png");
  if (needs_render(svg->path, file)) {
    GOwned<gchar> contents;
    gsize length = 0;
    if (!g_file_get_contents(svg->path.c_str(), qor_core::out_param(contents), &length, nullptr)) {
      return std::nullopt;
    }
    const auto rendered = load_svg_pixbuf(
        std::span(reinterpret_cast<const std::uint8_t*>(contents.get()), length), kRenderedPixels);
    if (!rendered || !save_symbolic(rendered->get(), file)) return std::nullopt;
    refresh_icon_theme();
  }
  return if_theme_has(icon);
}

// Unlike resolve_icon, this copies the SVG byte for byte, so the icon keeps its own colours. Both
// names are checked because `icon_name` forms the path of the copy.
std::optional<std::string> install_application_icon(std::string_view asset,
                                                    std::string_view icon_name) {
  if (!safe_asset_name(asset) || !safe_asset_name(icon_name)) return std::nullopt;
  const std::optional<AssetFile> svg = find_icon_file(asset);
  if (!svg || svg->format != AssetFormat::Vector) return std::nullopt;
  const auto dir = icon_cache_dir();
  if (!dir) return std::nullopt;
  const std::string icon(icon_name);
  // Where an installed copy lives in the fallback theme: GTK 4.8's has_icon sees icons of a
  // theme folder in the search path, not loose files.
  const fs::path apps = *dir / "hicolor" / "scalable" / "apps";
  const fs::path file = apps / (icon + ".svg");
  if (needs_render(svg->path, file)) {
    std::error_code error;
    fs::create_directories(apps, error);
    if (error) return std::nullopt;
    GOwned<gchar> contents;
    gsize length = 0;
    if (!g_file_get_contents(svg->path.c_str(), qor_core::out_param(contents), &length, nullptr)) {
      return std::nullopt;
    }
    const bool written = qor::replace_file(file, std::string_view(contents.get(), length)).ok();
    if (!written) return std::nullopt;
    refresh_icon_theme();
  }
  return if_theme_has(icon);
}

// Asks GTK alone, without the second look theme_knows takes at loose files.
bool icon_theme_has(std::string_view name) {
  GtkIconTheme* theme = display_icon_theme();
  return theme != nullptr && !name.empty() &&
         gtk_icon_theme_has_icon(theme, std::string(name).c_str()) != FALSE;
}

// The program's own asset comes before a theme icon of the same name. The result differs in form:
// "save-symbolic" for an asset, "save" for a theme icon.
std::optional<std::string> application_icon_name(std::string_view name) {
  if (auto own = resolve_icon(name)) return own;
  if (icon_theme_has(name)) return std::string(name);
  return std::nullopt;
}

// Overwrites the colour of every pixel in place and leaves alpha as it was. With three channels it
// returns without a change, so callers add alpha first.
void tint_pixbuf(GdkPixbuf* pixbuf, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (channels <= 3) return;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const std::size_t length = gdk_pixbuf_get_byte_length(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      // Rows are `stride` bytes apart, which may be more than their pixels fill. With a stride of
      // 80 and four channels, the pixel at x 3, y 2 starts at 2 * 80 + 3 * 4 = 172.
      const std::size_t at = y * stride + x * static_cast<std::size_t>(channels);
      if (at + 4 > length) break;
      pixels[at] = red;
      pixels[at + 1] = green;
      pixels[at + 2] = blue;
    }
  }
}

bool is_dark_appearance() {
  return adw_style_manager_get_dark(adw_style_manager_get_default()) != FALSE;
}

qor_core::Rgba theme_foreground() {
  if (is_dark_appearance()) return {1, 1, 1, 1};
  constexpr double kGrey = kLightGrey / 255.0;
  return {kGrey, kGrey, kGrey, 1};
}

namespace {

// What an icon image shows: a vector drawn to fit 20 pixels, or a raster texture shown at 20.
struct IconPicture {
  GRef<GdkPaintable> paintable;
  bool raster = false;
};

// Without a tint, the colour is the one the appearance calls for at this moment and becomes part
// of the picture. That is why a change of appearance needs a new picture.
std::optional<IconPicture> icon_picture(const AssetFile& icon,
                                        const std::optional<qor_core::Rgba>& tint) {
  if (icon.format == AssetFormat::Vector) {
    auto paintable = load_svg(icon.path, tint.value_or(theme_foreground()), true, kImagePixels);
    if (!paintable) return std::nullopt;
    return IconPicture{std::move(*paintable), false};
  }
  const auto loaded = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(icon.path.c_str(), nullptr));
  if (!loaded) return std::nullopt;
  const auto with_alpha =
      GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!with_alpha) return std::nullopt;
  if (tint) {
    tint_pixbuf(with_alpha.get(), icon_channel_byte(tint->red), icon_channel_byte(tint->green),
                icon_channel_byte(tint->blue));
  } else {
    const std::uint8_t grey = is_dark_appearance() ? 255 : kLightGrey;
    tint_pixbuf(with_alpha.get(), grey, grey, grey);
  }
  return IconPicture{
      GRef<GdkPaintable>::adopt(GDK_PAINTABLE(gdk_texture_new_for_pixbuf(with_alpha.get()))), true};
}

// The icon images drawn in the theme's colour (no tint of their own), by image, with their
// asset: a change of appearance draws them again.
struct ThemeIconState {
  qor_contract::ObjectRecords<std::string> images{"qor-backend-theme-icons",
                                                  qor_contract::OnUnmount::keep};
};

thread_local constinit qor::ThreadSlot<ThemeIconState> t_theme_icons{"theme icon state"};

}  // namespace

std::optional<GRef<GtkWidget>> build_icon_image(std::string_view asset,
                                                std::optional<qor_core::Rgba> tint) {
  const std::optional<AssetFile> icon = find_icon_file(asset);
  if (!icon) return std::nullopt;
  const std::optional<IconPicture> picture = icon_picture(*icon, tint);
  if (!picture) return std::nullopt;
  // A new widget comes with a floating reference, hence retain here, where the pixbufs above,
  // owned from the start, use adopt.
  auto image = GRef<GtkWidget>::retain(gtk_image_new_from_paintable(picture->paintable.get()));
  if (picture->raster) {
    // A texture may have any size of its own, so the image is told to show it at 20 pixels. A
    // vector needs only centring, which keeps a larger parent from stretching the widget.
    gtk_image_set_pixel_size(GTK_IMAGE(image.get()), kImagePixels);
  } else {
    gtk_widget_set_halign(image.get(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(image.get(), GTK_ALIGN_CENTER);
  }
  // A tinted image is left out because its colour was the caller's choice and must survive a
  // change of appearance.
  if (!tint) (void)t_theme_icons.get().images.insert(image.get(), std::string(asset));
  return image;
}

void retint_theme_icons() {
  // Null when this thread has built no such image, and then there is nothing to redraw.
  ThemeIconState* state = t_theme_icons.peek();
  if (state == nullptr) return;
  for (const auto& [widget, asset] : state->images.entries()) {
    const std::optional<AssetFile> icon = find_icon_file(asset);
    // An asset that cannot be found or drawn now leaves its image with the old picture, and the
    // rest are still redrawn.
    if (!icon) continue;
    if (const std::optional<IconPicture> picture = icon_picture(*icon, std::nullopt)) {
      // Only the picture is exchanged: the widget keeps its place, size and alignment.
      gtk_image_set_from_paintable(GTK_IMAGE(widget), picture->paintable.get());
    }
  }
}

std::optional<GRef<GtkWidget>> named_icon_image(std::string_view name,
                                                std::optional<qor_core::Rgba> tint) {
  if (name.empty()) return std::nullopt;
  if (auto own = build_icon_image(name, tint)) return own;
  if (!icon_theme_has(name)) return std::nullopt;
  // A theme icon is named rather than drawn here, so `tint` has no effect on it and it is not
  // recorded for redrawing.
  return GRef<GtkWidget>::retain(gtk_image_new_from_icon_name(std::string(name).c_str()));
}

}  // namespace qor_toolkit_gtk
