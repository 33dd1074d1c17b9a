/*
 * Resolves an artwork name to a file by trying candidate names against an ordered list of root
 * folders. Each lookup rebuilds its roots from environment variables and the executable's folder,
 * so changes to either are seen at once. A name with a variant suffix is also tried without it,
 * after the full name has failed in every root. find_icon_file combines the SVG and image searches
 * and decides how the result is drawn.
 */
#include <array>
#include <string>
#include <system_error>
#include <vector>

#include "qor/env.hpp"
#include "qor/text.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> kImageExtensions = {"png", "jpg",  "jpeg", "gif",
                                                              "bmp", "webp", "pdf",  "svg"};
constexpr std::array<std::string_view, 2> kVariantSuffixes = {"__light", "__bold"};

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  // The link gives the program's real location, so the relative roots do not depend on the working
  // directory. On failure the roots from variables still apply.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::vector<fs::path> roots(std::initializer_list<std::string_view> variables,
                            std::initializer_list<std::string_view> beside_executable) {
  std::vector<fs::path> out;
  for (const std::string_view name : variables) {
    if (auto value = qor::env_text(name)) out.emplace_back(*value);
  }
  if (const auto dir = executable_dir()) {
    for (const std::string_view relative : beside_executable) out.push_back(*dir / relative);
  }
  return out;
}

std::optional<std::string_view> base_name(std::string_view name) {
  for (const std::string_view suffix : kVariantSuffixes) {
    // One suffix is removed at most: "leaf__bold" gives "leaf", "a__bold__light" gives "a__bold",
    // and a bare "__bold" gives none.
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      return name.substr(0, name.size() - suffix.size());
    }
  }
  return std::nullopt;
}

bool has_extension(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  // Dots in folder names do not count: "v1.2/logo" has no extension, nor has ".hidden", while
  // "logo.v2" has one.
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot != 0;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  // The error code form makes a missing or unreadable path answer false instead of throwing.
  return fs::is_regular_file(path, ec);
}

bool is_svg_path(const fs::path& path) {
  return qor::eq_ignore_ascii_case(path.extension().native(), ".svg");
}

}  // namespace

std::optional<fs::path> find_image_file(std::string_view name) {
  const std::vector<fs::path> search =
      roots({"QOR_IMAGE_ROOT", "QOR_VECTOR_RASTER_ROOT", "QOR_ASSET_ROOT"},
            {"../Resources/images", "../Resources/vectors/raster", "../Resources/assets", "images",
             "vectors/raster", "assets"});
  // Taken from the full name and applied to the base name too, so "logo.v2__bold" never gets
  // extensions added.
  const bool extension = has_extension(name);
  std::vector<std::string_view> candidates = {name};
  if (const auto base = base_name(name)) candidates.push_back(*base);
  for (const std::string_view candidate : candidates) {
    for (const fs::path& root : search) {
      const fs::path bare = root / candidate;
      if (is_file(bare)) return bare;
      if (extension) continue;
      for (const std::string_view ext : kImageExtensions) {
        fs::path with_ext = bare;
        // Appended as text, turning "logo" into "logo.png".
        with_ext += '.';
        with_ext += ext;
        if (is_file(with_ext)) return with_ext;
      }
    }
  }
  // Then the images compiled into the executable, by the same names.
  for (const std::string_view candidate : candidates) {
    if (auto embedded = embedded_image_file(candidate)) return embedded;
    if (extension) continue;
    for (const std::string_view ext : kImageExtensions) {
      if (auto embedded = embedded_image_file(std::string(candidate) + "." + std::string(ext))) {
        return embedded;
      }
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_svg_file(std::string_view name) {
  const std::vector<fs::path> search =
      roots({"QOR_VECTOR_SVG_ROOT"}, {"../Resources/vectors/svg", "vectors/svg"});
  std::vector<std::string_view> candidates = {name};
  if (const auto base = base_name(name)) candidates.push_back(*base);
  for (const std::string_view candidate : candidates) {
    for (const fs::path& root : search) {
      // The extension is always added, so "x.svg" looks for "x.svg.svg"; find_icon_file therefore
      // tries such a name as a path itself.
      const fs::path path = root / (std::string(candidate) + ".svg");
      if (is_file(path)) return path;
    }
  }
  return std::nullopt;
}

std::optional<AssetFile> find_icon_file(std::string_view name) {
  // An empty name would otherwise match a file called ".svg" in a root.
  if (name.empty()) return std::nullopt;
  // The base name fallback is included here, so "leaf.svg" in an SVG root wins over
  // "leaf__bold.png" in an image root when "leaf__bold" is asked for.
  if (auto svg = find_svg_file(name)) return AssetFile{std::move(*svg), AssetFormat::Vector};
  const fs::path given(name);
  if (is_svg_path(given) && is_file(given)) return AssetFile{given, AssetFormat::Vector};
  if (auto image = find_image_file(name)) {
    // Worked out before the path is moved into the result.
    const AssetFormat format = is_svg_path(*image) ? AssetFormat::Vector : AssetFormat::Raster;
    return AssetFile{std::move(*image), format};
  }
  return std::nullopt;
}

}  // namespace qor_toolkit_gtk
