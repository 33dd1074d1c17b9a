/*
 * Maps symbol ids to names, to drawings and to standalone SVG text. The symbol's numeric value is
 * the index into both the name table and the path table, so the order of the entries is part of
 * the contract: moving one gives a symbol another's drawing. An id from outside goes through
 * symbol_from_id first, and symbol_svg_markup builds on symbol_path_data, so both answer nothing
 * for a symbol that has no drawing.
 */
#include "qor_core/symbols.hpp"

namespace qor_core {
namespace {

// Shared by the Open and Folder entries. The first outline runs from (2,4) around the folder's
// body; the second starts 2 right and 6 down from there, at (4,10), and cuts a 16 by 8 window,
// because the even-odd rule leaves doubly enclosed areas empty.
constexpr std::string_view kFolderPath = "M2 4h7l2 2h11v14H2zm2 6v8h16v-8z";
// A ring around (10,10) with outer radius 7 and inner radius 5, plus a handle to the lower right.
// The three zoom entries repeat this outline as literal text and append their own mark, so a
// change here has to be made there too.
constexpr std::string_view kLensPath =
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 "
    "0 0 0-10z";

// One path per symbol, 24 by 24 user units, even-odd fill; empty for Text.
constexpr std::array<std::string_view, kSymbolCount> kSymbolPaths = {
    // Add
    "M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z",
    // Remove
    "M5 11h14v2H5z",
    // Delete
    "M9 3h6v2h5v2H4V5h5zM6 8h12l-1 13H7zm3 2v9h2v-9zm4 0v9h2v-9z",
    // Edit
    "M4 17.25V20h2.75L17.81 8.94l-2.75-2.75zM20.71 6.04a1 1 0 0 0 0-1.41l-1.34-1.34a1 1 0 0 "
    "0-1.41 0l-1.13 1.13 2.75 2.75z",
    // New
    "M6 2h8l6 6v14H6zm8 1.5V8h4.5zM11 11v3H8v2h3v3h2v-3h3v-2h-3v-3z",
    // Open
    kFolderPath,
    // Save
    "M4 3h13l4 4v14H4zm3 2v5h9V5zm5 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z",
    // Print
    "M7 3h10v4H7zM3 8h18v9h-4v4H7v-4H3zm6 7v4h6v-4z",
    // Refresh
    "M17.65 6.35A8 8 0 1 0 19.73 14h-2.08A6 6 0 1 1 12 6a5.9 5.9 0 0 1 4.22 1.78L13 11h7V4z",
    // Search
    kLensPath,
    // Share
    "M12 1l4 4H8zM11 5h2v10h-2zM5 9h4v2H7v9h10v-9h-2V9h4v13H5z",
    // Settings
    "M12 2l2 3h3l1 3 3 2-1 3 1 3-3 2-1 3h-3l-2 3-2-3H7l-1-3-3-2 1-3-1-3 3-2 1-3h3zm0 6a4 4 0 1 "
    "0 0 8 4 4 0 0 0 0-8z",
    // Info
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1 5v2h2V7zm0 4v6h2v-6z",
    // Star
    "M12 2l3.09 6.26L22 9.27l-5 4.87 1.18 6.88L12 17.77l-6.18 3.25L7 14.14 2 9.27l6.91-1.01z",
    // Bookmark
    "M6 2h12v20l-6-4-6 4z",
    // Back
    "M15.4 7.4L14 6l-6 6 6 6 1.4-1.4L10.8 12z",
    // Forward
    "M8.6 7.4L10 6l6 6-6 6-1.4-1.4 4.6-4.6z",
    // Up
    "M7.4 15.4L6 14l6-6 6 6-1.4 1.4-4.6-4.6z",
    // Down
    "M7.4 8.6L6 10l6 6 6-6-1.4-1.4-4.6 4.6z",
    // Home
    "M12 3l9 8h-3v10h-5v-6h-2v6H6V11H3z",
    // Sidebar
    "M3 4h18v16H3zm2 2v12h4V6zm6 0v12h8V6z",
    // Filter
    "M3 5h18l-7 8v6l-4 2v-8z",
    // Sort
    "M3 6h18v2H3zm0 5h12v2H3zm0 5h6v2H3z",
    // More
    "M5 10a2 2 0 1 1 0 4 2 2 0 0 1 0-4zm7 0a2 2 0 1 1 0 4 2 2 0 0 1 0-4zm7 0a2 2 0 1 1 0 4 2 2 "
    "0 0 1 0-4z",
    // Play
    "M8 5v14l11-7z",
    // Pause
    "M6 5h4v14H6zm8 0h4v14h-4z",
    // Stop
    "M6 6h12v12H6z",
    // Camera
    "M9 4h6l2 2h4v14H3V6h4zm3 4a5 5 0 1 0 0 10 5 5 0 0 0 0-10z",
    // Code
    "M8.6 16.6L4 12l4.6-4.6L7.2 6l-6 6 6 6zm6.8 0L20 12l-4.6-4.6L16.8 6l6 6-6 6z",
    // Light
    "M12 7a5 5 0 1 1 0 10 5 5 0 0 1 0-10zM11 1h2v3h-2zm0 19h2v3h-2zM1 11h3v2H1zm19 0h3v2h-3z",
    // Dark
    "M12 3a9 9 0 1 0 9 9 7 7 0 0 1-9-9z",
    // Auto
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2v16a8 8 0 0 0 0-16z",
    // ZoomIn
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 "
    "0 0 0-10zM9 7h2v2h2v2h-2v2H9v-2H7V9h2z",
    // ZoomOut
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 "
    "0 0 0-10zM7 9h6v2H7z",
    // ZoomReset
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 "
    "0 0 0-10zm0 3a2 2 0 1 1 0 4 2 2 0 0 1 0-4z",
    // Undo
    "M12.5 8c-2.65 0-5.05.99-6.9 2.6L2 7v9h9l-3.62-3.62A7.97 7.97 0 0 1 20.1 16l2.37-.78A10.5 "
    "10.5 0 0 0 12.5 8z",
    // Redo
    "M11.5 8c2.65 0 5.05.99 6.9 2.6L22 7v9h-9l3.62-3.62A7.97 7.97 0 0 0 3.9 16l-2.37-.78A10.5 "
    "10.5 0 0 1 11.5 8z",
    // Copy
    "M8 2h12v14H8zm2 2v10h8V4zM4 6h2v14h10v2H4z",
    // Cut
    "M6 14a3 3 0 1 1 0 6 3 3 0 0 1 0-6zm0 1.5a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3zM18 14a3 3 0 "
    "1 1 0 6 3 3 0 0 1 0-6zm0 1.5a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3zM7.5 13.2L16 2h2l-8.7 "
    "12.5zm9 0L8 2H6l8.7 12.5z",
    // Paste
    "M9 2h6v2h4v18H5V4h4zM7 6v14h10V6z",
    // Mail
    "M2 5h20v14H2zm2 2v.5l8 5 8-5V7zm0 2.8V17h16V9.8l-8 5z",
    // Folder
    kFolderPath,
    // Document
    "M6 2h8l6 6v14H6zm8 1.5V8h4.5zM9 12h6v2H9zm0 4h6v2H9z",
    // Check
    "M9 16.2L4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z",
    // Close
    "M6.4 5L5 6.4l5.6 5.6L5 17.6 6.4 19l5.6-5.6 5.6 5.6 1.4-1.4-5.6-5.6L19 6.4 17.6 5 12 10.6z",
    // Warning
    "M12 2L1 21h22zm-1 7h2v6h-2zm0 8h2v2h-2z",
    // Rectangle
    "M3 5h18v14H3zm2 2v10h14V7z",
    // Oval
    "M12 5c5 0 10 3 10 7s-5 7-10 7S2 16 2 12s5-7 10-7zm0 2c-4 0-8 2.2-8 5s4 5 8 5 8-2.2 "
    "8-5-4-5-8-5z",
    // Circle
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16z",
    // CircleFilled
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20z",
    // Line
    "M4.4 18.2L18.2 4.4l1.4 1.4L5.8 19.6z",
    // Group
    "M2 2h4v2H4v2H2zm16 0h4v4h-2V4h-2zM2 18h2v2h2v2H2zm18 0h2v4h-4v-2h2zM7 7h6v6H7zm4 4h6v6h-6z",
    // Ungroup
    "M3 3h8v8H3zm10 10h8v8h-8z",
    // Text: no drawing
    "",
};

}  // namespace

std::optional<Symbol> symbol_from_id(std::uint8_t id) noexcept {
  // The check comes before the cast, so a returned Symbol is a valid index into the tables here.
  if (id >= kSymbolCount) return std::nullopt;
  return static_cast<Symbol>(id);
}

// The remainder keeps the index inside the table for a value out of range: one equal to
// kSymbolCount gets the first name, where symbol_path_data would answer nothing.
std::string_view symbol_name(Symbol symbol) noexcept {
  return kSymbolNames[static_cast<std::size_t>(symbol) % kSymbolCount];
}

std::optional<std::string_view> symbol_path_data(Symbol symbol) noexcept {
  const auto id = static_cast<std::size_t>(symbol);
  // The range test must come first, since it guards the table access after it. An empty entry
  // means no drawing, and a table with too few entries would end in such empty ones without a
  // compile error.
  if (id >= kSymbolCount || kSymbolPaths[id].empty()) return std::nullopt;
  return kSymbolPaths[id];
}

std::optional<std::string> symbol_svg_markup(Symbol symbol) {
  const auto path = symbol_path_data(symbol);
  if (!path) return std::nullopt;
  // The literal stops just after the opening quote of the d attribute, and the closing piece below
  // begins with the matching quote. The path goes in unescaped, which holds as long as the table's
  // paths contain no quotes, ampersands or angle brackets.
  std::string markup =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill-rule="evenodd" d=")";
  markup += *path;
  markup += R"("/></svg>)";
  return markup;
}

}  // namespace qor_core
