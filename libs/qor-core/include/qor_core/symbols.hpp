#pragma once

// The built-in symbol icons: 54 named symbols, 53 of them drawn as one path on a 24 by 24 grid
// filled with the even-odd rule. Pieces show them from their SVG document; the toolkit also
// writes them to files for APIs that need one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor_core {

enum class Symbol : std::uint8_t {
  Add = 0,
  Remove = 1,
  Delete = 2,
  Edit = 3,
  New = 4,
  Open = 5,
  Save = 6,
  Print = 7,
  Refresh = 8,
  Search = 9,
  Share = 10,
  Settings = 11,
  Info = 12,
  Star = 13,
  Bookmark = 14,
  Back = 15,
  Forward = 16,
  Up = 17,
  Down = 18,
  Home = 19,
  Sidebar = 20,
  Filter = 21,
  Sort = 22,
  More = 23,
  Play = 24,
  Pause = 25,
  Stop = 26,
  Camera = 27,
  Code = 28,
  Light = 29,
  Dark = 30,
  Auto = 31,
  ZoomIn = 32,
  ZoomOut = 33,
  ZoomReset = 34,
  Undo = 35,
  Redo = 36,
  Copy = 37,
  Cut = 38,
  Paste = 39,
  Mail = 40,
  Folder = 41,
  Document = 42,
  Check = 43,
  Close = 44,
  Warning = 45,
  Rectangle = 46,
  Oval = 47,
  Circle = 48,
  CircleFilled = 49,
  Line = 50,
  Group = 51,
  Ungroup = 52,
  Text = 53,
};

inline constexpr std::size_t kSymbolCount = 54;

// Display names, indexed by the symbol's byte.
inline constexpr std::array<std::string_view, kSymbolCount> kSymbolNames = {
    "Add",     "Remove",       "Delete",    "Edit",     "New",     "Open",    "Save",      "Print",
    "Refresh", "Search",       "Share",     "Settings", "Info",    "Star",    "Bookmark",  "Back",
    "Forward", "Up",           "Down",      "Home",     "Sidebar", "Filter",  "Sort",      "More",
    "Play",    "Pause",        "Stop",      "Camera",   "Code",    "Light",   "Dark",      "Auto",
    "ZoomIn",  "ZoomOut",      "ZoomReset", "Undo",     "Redo",    "Copy",    "Cut",       "Paste",
    "Mail",    "Folder",       "Document",  "Check",    "Close",   "Warning", "Rectangle", "Oval",
    "Circle",  "CircleFilled", "Line",      "Group",    "Ungroup", "Text",
};

// The symbol of a byte, none above 53.
std::optional<Symbol> symbol_from_id(std::uint8_t id) noexcept;

std::string_view symbol_name(Symbol symbol) noexcept;

// The path's `d` text; none for Text, which has no drawing.
std::optional<std::string_view> symbol_path_data(Symbol symbol) noexcept;

// A whole SVG document (viewBox 0 0 24 24, one even-odd path, no size or colour, so it draws
// black and scales with its viewport); none when the symbol has no path data.
std::optional<std::string> symbol_svg_markup(Symbol symbol);

}  // namespace qor_core
