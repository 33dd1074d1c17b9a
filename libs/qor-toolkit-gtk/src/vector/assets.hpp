#pragma once

// Artwork found by name on disk, and the built-in symbols as files for APIs that need a path.
//
// Image roots, in order: QOR_IMAGE_ROOT, QOR_VECTOR_RASTER_ROOT, QOR_ASSET_ROOT, then beside the
// executable "../Resources/images", "../Resources/vectors/raster", "../Resources/assets",
// "images", "vectors/raster", "assets"; after all of them, the images compiled into the executable
// (embedded_images.hpp). SVG roots: QOR_VECTOR_SVG_ROOT, then
// "../Resources/vectors/svg", "vectors/svg" beside the executable. A variable counts when it is
// set and valid UTF-8; an empty value is the working directory.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "qor_core/symbols.hpp"

namespace qor_toolkit_gtk {

// The first existing regular file: the name, then its base name when it ends in "__light" or
// "__bold"; for each, every root in order; within a root the name as given, then (when the
// name has no extension) with each of png, jpg, jpeg, gif, bmp, webp, pdf and svg added; then
// the embedded images under the same names.
std::optional<std::filesystem::path> find_image_file(std::string_view name);

// "<name>.svg" in each SVG root, then "<base name>.svg" for a name with a variant suffix.
std::optional<std::filesystem::path> find_svg_file(std::string_view name);

// How a found asset is drawn: as a vector document or through the raster loaders.
enum class AssetFormat : std::uint8_t { Vector = 0, Raster = 1 };

struct AssetFile {
  std::filesystem::path path;
  AssetFormat format = AssetFormat::Raster;
  bool operator==(const AssetFile&) const = default;
};

// The file of an icon an application names, the one lookup behind every icon shown by name
// (navigation rows, toolbar items, menu rows, buttons, preference pages, the tray): the SVG roots
// first; then the name itself when it is a path to an existing ".svg" file; then the image roots,
// where an application may keep its SVGs beside its raster pictures. A file ending in ".svg" (any
// letter case) is a vector, anything else a raster.
std::optional<AssetFile> find_icon_file(std::string_view name);

// `bytes` as the file `name` in the folders `folders` (in that order) of "qor-<uid>" under TMPDIR
// (else /tmp), written once: the folders must be ours (mode 0700); a file already there is used
// when it is a regular file of ours, otherwise the bytes are written to a fresh temporary file
// and renamed over it. None on any failure.
std::optional<std::filesystem::path> write_private_file(
    std::initializer_list<std::string_view> folders, const std::string& name,
    std::string_view bytes);

// The image compiled into the executable (register_embedded_images) whose file name is `name`,
// written out once as write_private_file does, in a folder named after its bytes (a changed image
// gets a file of its own); none when there is no such image or it cannot be written.
std::optional<std::filesystem::path> embedded_image_file(std::string_view name);

// The symbol's SVG document as "<name>.svg" in "qor-<uid>/qor-symbols" under TMPDIR (else /tmp),
// written once. Both folders must be ours (mode 0700); a file already there is used when it is a
// regular file of ours, otherwise the document is written to a fresh temporary file and renamed
// over it. None for Text and on any failure.
std::optional<std::filesystem::path> write_symbol_svg(qor_core::Symbol symbol);

}  // namespace qor_toolkit_gtk
