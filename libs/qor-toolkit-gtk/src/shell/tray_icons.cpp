// Tray icon pixmaps from image files, image bytes and built-in symbols.

#include "shell/tray_icons.hpp"

#include <gtk/gtk.h>

#include "backend/backend_lookups.hpp"
#include "images/icons.hpp"
#include "qor/env.hpp"
#include "qor/overloaded.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/symbols.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace dbus = qor_platform_linux;

// The names follow the appearance each grey is used on, not its own shade: 255 is near the white
// end for dark, 26 near the black end for light.
constexpr std::uint8_t kDarkGrey = 255;
constexpr std::uint8_t kLightGrey = 26;

// Scales the image to fit a square of the given size with its proportions kept, so one side may
// come out shorter. Returns null when the image cannot be read; the error is freed without being
// reported.
qor_core::GRef<GdkPixbuf> load_pixbuf(const TrayIconSource& source, int size) {
  qor_core::GOwned<GError> error;
  GdkPixbuf* pixbuf = std::visit(
      qor::Overloaded{[&](const std::filesystem::path& path) {
                        return gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, TRUE,
                                                                 qor_core::out_param(error));
                      },
                      [&](const std::vector<std::uint8_t>& bytes) {
                        // g_bytes_new copies the bytes, so the stream does not depend on the
                        // source's vector.
                        qor_core::GOwned<GBytes> data(g_bytes_new(bytes.data(), bytes.size()));
                        qor_core::GRef<GInputStream> stream = qor_core::GRef<GInputStream>::adopt(
                            g_memory_input_stream_new_from_bytes(data.get()));
                        return gdk_pixbuf_new_from_stream_at_scale(
                            stream.get(), size, size, TRUE, nullptr, qor_core::out_param(error));
                      }},
      source);
  return qor_core::GRef<GdkPixbuf>::adopt(pixbuf);
}

std::string icon_name_from_env() { return qor::env_text("QOR_ICON_NAME").value_or(""); }

}  // namespace

std::optional<dbus::TrayPixmap> load_tray_icon_pixmap(const TrayIconSource& source, int size,
                                                      bool tint) {
  qor_core::GRef<GdkPixbuf> pixbuf = load_pixbuf(source, size);
  if (!pixbuf) return std::nullopt;
  // The packing below counts four bytes per pixel, so an image without alpha gets an opaque
  // channel first. FALSE means that no colour is turned transparent.
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) {
    pixbuf = qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    if (!pixbuf) return std::nullopt;
  }
  if (tint) {
    // The appearance is read while loading, so pixmaps already made keep the grey they were given.
    const std::uint8_t grey = is_dark_appearance() ? kDarkGrey : kLightGrey;
    tint_pixbuf(pixbuf.get(), grey, grey, grey);
  }
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  if (width < 0 || height < 0 || stride < 0) return std::nullopt;
  // Rows may be padded in the pixbuf but must be packed tightly here. With a width of 3 and a
  // stride of 16, each row copies 12 bytes and skips 4; two such rows need a length of at least
  // 28, not 32.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const std::size_t length = gdk_pixbuf_get_byte_length(pixbuf.get());
  // Borrowed from the pixbuf, which must stay alive until the rows are copied.
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  std::vector<std::uint8_t> packed;
  packed.reserve(row_bytes * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    // The last row of a pixbuf may stop at its pixels, short of a full stride.
    if (start + row_bytes > length) return std::nullopt;
    packed.insert(packed.end(), pixels + start, pixels + start + row_bytes);
  }
  return dbus::rgba_to_argb32_pixmap(width, height, packed);
}

std::vector<dbus::TrayPixmap> tray_icon_pixmaps(const TrayIconSource& source, bool tint) {
  std::vector<dbus::TrayPixmap> pixmaps;
  for (int size : kTrayIconSizes) {
    // A size that fails to load is left out and the others are still tried, so the result may be
    // empty.
    if (auto pixmap = load_tray_icon_pixmap(source, size, tint)) {
      pixmaps.push_back(std::move(*pixmap));
    }
  }
  return pixmaps;
}

// Chooses between a theme name, which the host looks up, and pixmaps drawn here. A symbol can give
// both, while a named icon gives pixmaps from its file only.
TrayIcon tray_icon_name(const qor_core::StatusItem& item) {
  TrayIcon icon;
  if (!item.icon) {
    icon.name = icon_name_from_env();
    return icon;
  }
  bool tint = item.symbolic;
  std::optional<TrayIconSource> source;
  if (const auto* symbol = std::get_if<qor_core::status_icon::Symbol>(&*item.icon)) {
    // Symbols are tinted whatever the item's symbolic flag says; for named icons the flag decides.
    tint = true;
    if (auto themed = symbol_icon_name(symbol->symbol)) icon.name = std::string(*themed);
    if (auto parsed = qor_core::symbol_from_id(symbol->symbol)) {
      if (auto markup = qor_core::symbol_svg_markup(*parsed)) {
        // Copied into a vector of its own, because the source outlives the markup found in this
        // block.
        source = std::vector<std::uint8_t>(markup->begin(), markup->end());
      }
    }
  } else {
    const auto& named = std::get<qor_core::status_icon::Named>(*item.icon);
    if (auto found = find_icon_file(named.name)) source = std::move(found->path);
  }
  if (source) icon.pixmaps = tray_icon_pixmaps(*source, tint);
  // The environment's name is used only when the icon gave neither a name nor a pixmap. It may be
  // empty too, and then the item has no icon.
  if (icon.name.empty() && icon.pixmaps.empty()) icon.name = icon_name_from_env();
  return icon;
}

}  // namespace qor_toolkit_gtk
