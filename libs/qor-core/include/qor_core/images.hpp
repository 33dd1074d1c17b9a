#pragma once
// Image records shared by the tree, its events and the backend.

#include <cstdint>

namespace qor_core {

enum class ImageFormat : std::uint8_t {
  Png = 0,
  Jpeg = 1,
  Webp = 2,
  Gif = 3,
  Bmp = 4,
  Tiff = 5,
  Heif = 6,
  Unrecognised = 255,
};

// What a decode or a canvas render produced.
struct ImageInfo {
  double width = 0;   // pixels
  double height = 0;  // pixels
  double scale = 1.0;
  ImageFormat format = ImageFormat::Unrecognised;
  bool has_alpha = false;
  friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

}  // namespace qor_core
