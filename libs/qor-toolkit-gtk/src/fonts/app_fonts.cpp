/*
 * Finds the font files shipped with the application and hands them to fontconfig. The start-up
 * call chains the steps: font_root picks a directory, scan_app_fonts lists and sorts its fonts,
 * and register_app_fonts adds them one by one. File system errors never throw here; they read as a
 * missing directory or a shorter list, so start-up goes on without the fonts.
 */
#include "fonts/app_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <system_error>

#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/text.hpp"

namespace qor_toolkit_gtk {
namespace fs = std::filesystem;
namespace {

bool is_existing_dir(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool has_font_extension(const fs::path& path) {
  const std::string extension = path.extension().string();
  // substr(1) below throws on an empty string, so a name without an extension leaves here.
  if (extension.empty()) return false;
  const std::string_view bare = std::string_view(extension).substr(1);
  return qor::eq_ignore_ascii_case(bare, "ttf") || qor::eq_ignore_ascii_case(bare, "otf") ||
         qor::eq_ignore_ascii_case(bare, "ttc");
}

}  // namespace

std::optional<fs::path> font_root() {
  // A value that names no directory is passed over, and the search beside the executable still
  // runs.
  if (const auto root = qor::env_text("QOR_FONT_ROOT"); root && is_existing_dir(*root)) {
    return fs::path(*root);
  }
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path dir = exe.parent_path();
  for (const char* sub : {"../Resources/fonts", "Resources/fonts", "fonts"}) {
    if (is_existing_dir(dir / sub)) return dir / sub;
  }
  return std::nullopt;
}

std::vector<fs::path> scan_app_fonts(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return files;
  // Stepped by hand because a range-for would throw on a read error; here the walk ends and the
  // files found so far are kept.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const fs::path& path = entries->path();
    std::error_code kind_error;
    // An entry whose type cannot be read counts as not regular and is skipped.
    if (has_font_extension(path) && fs::is_regular_file(path, kind_error)) files.push_back(path);
  }
  // fs::path compares component by component, each component byte-wise.
  std::stable_sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> app_font_files() {
  const auto root = font_root();
  return root ? scan_app_fonts(*root) : std::vector<fs::path>{};
}

std::size_t register_app_fonts(const std::vector<fs::path>& files) {
  std::size_t registered = 0;
  for (const fs::path& path : files) {
    const std::string& native = path.native();
    if (native.find('\0') != std::string::npos) continue;  // no C string for it
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(native.c_str())) ==
        FcTrue) {
      ++registered;
    } else {
      qor::log(qor::Level::Warn, "qor_toolkit_gtk", "could not register bundled font {}", native);
    }
  }
  return registered;
}

std::size_t register_bundled_fonts() { return register_app_fonts(app_font_files()); }

}  // namespace qor_toolkit_gtk
