#pragma once

// The font files an application ships beside its executable: where they are, which files count,
// and their registration with fontconfig before GTK starts.

#include <filesystem>
#include <optional>
#include <vector>

namespace qor_toolkit_gtk {

// QOR_FONT_ROOT when it names a directory; else the first existing directory among
// "../Resources/fonts", "Resources/fonts" and "fonts" beside the executable; else nullopt.
std::optional<std::filesystem::path> font_root();

// The regular files of `dir` whose extension is ttf, otf or ttc (ASCII case ignored), in
// byte-wise path order. An unreadable directory gives an empty list.
std::vector<std::filesystem::path> scan_app_fonts(const std::filesystem::path& dir);

// scan_app_fonts of font_root, or empty without one.
std::vector<std::filesystem::path> app_font_files();

// Registers each of `files` with the current fontconfig configuration; a refused file is logged
// at WARN ("could not register bundled font <path>") and the rest go on. Returns how many
// registered.
std::size_t register_app_fonts(const std::vector<std::filesystem::path>& files);

// The application start-up step, before GTK starts: registers app_font_files().
std::size_t register_bundled_fonts();

}  // namespace qor_toolkit_gtk
