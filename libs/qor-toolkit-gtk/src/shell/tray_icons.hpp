#pragma once

// The tray item's icon: a theme icon name, or pixmaps rendered from an image asset or a
// built-in symbol at the tray's sizes. Main thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/status_item.hpp"
#include "qor_platform_linux/tray_records.hpp"

namespace qor_toolkit_gtk {

inline constexpr std::array<int, 4> kTrayIconSizes = {16, 22, 32, 48};

// An image file, or the bytes of an image.
using TrayIconSource = std::variant<std::filesystem::path, std::vector<std::uint8_t>>;

// The image at `size` × `size` (width to height ratio kept), with alpha; with `tint` every pixel
// takes the style's grey (255 dark, 26 light) and keeps its alpha. None when it does not load.
std::optional<qor_platform_linux::TrayPixmap> load_tray_icon_pixmap(const TrayIconSource& source,
                                                                    int size, bool tint);
// One pixmap per tray size, in size order; sizes that fail are left out.
std::vector<qor_platform_linux::TrayPixmap> tray_icon_pixmaps(const TrayIconSource& source,
                                                              bool tint);

struct TrayIcon {
  std::string name;
  std::vector<qor_platform_linux::TrayPixmap> pixmaps;
};
// A named image reaches the host as pixmaps only; a symbol as its theme name and pixmaps; no
// icon (or nothing rendered) as QOR_ICON_NAME.
TrayIcon tray_icon_name(const qor_core::StatusItem& item);

}  // namespace qor_toolkit_gtk
