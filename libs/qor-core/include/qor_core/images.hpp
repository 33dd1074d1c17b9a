#pragma once
// Image records shared by the tree, its events and the backend.

#include <cstdint>
#include <optional>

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

// What `Tree::encode_image` hands the backend: the image under a handle, the target format, an
// optional quality from 0 to 1 and an optional largest size in pixels that keeps the aspect.
struct ImageEncodeRequest {
  std::uint64_t handle = 0;
  ImageFormat format = ImageFormat::Png;
  std::optional<double> quality;
  struct MaxSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const MaxSize&, const MaxSize&) = default;
  };
  std::optional<MaxSize> max_size;
  friend bool operator==(const ImageEncodeRequest&, const ImageEncodeRequest&) = default;
};

// The error texts of an encode answer: the failure code in decimal.
inline constexpr const char* kEncodeNotEncodable = "1";  // format, pixbuf, scaling or saving
inline constexpr const char* kEncodeNoImage = "3";       // no image under the handle

}  // namespace qor_core
