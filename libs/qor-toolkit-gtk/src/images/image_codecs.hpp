#pragma once

// Decoding image bytes into a texture (with a pixbuf where one can be made) and encoding such an
// image back into PNG, JPEG, TIFF or BMP bytes. Image bytes come from the application and from
// files, so the size an image declares is read from its header first and refused above the caps
// below, before any pixel is decoded. Main thread.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk {

inline constexpr std::size_t kMaxImageBytes = std::size_t{64} << 20;
inline constexpr std::uint32_t kMaxImageSide = 32767;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size a PNG, JPEG, GIF, BMP, TIFF or WebP header declares; none for other bytes and for a
// header that is cut short or malformed.
std::optional<ImageSize> declared_image_size(std::span<const std::uint8_t> bytes) noexcept;

// Whether bytes of this length declaring this size may be decoded: at most 64 MiB, both sides
// from 1 to 32767 and at most 2^28 pixels.
bool within_image_caps(std::size_t byte_count, ImageSize size) noexcept;

// A decoded image: the texture, the pixbuf made from it (absent when that failed) and its numbers.
struct DecodedImage {
  qor_core::GRef<GdkTexture> texture;
  qor_core::GRef<GdkPixbuf> pixbuf;
  qor_core::ImageInfo info;
};

// Decodes after the header check; none when the bytes are refused or do not decode. The texture
// and the pixbuf share one copy of the pixels.
std::optional<DecodedImage> decode_image_bytes(std::span<const std::uint8_t> bytes);

// The encoded bytes, or the failure text of code 1 (`qor_core::kEncodeNotEncodable`).
using EncodeOutcome = std::variant<qor_core::Bytes, std::string>;
EncodeOutcome encode_decoded_image(const DecodedImage& image,
                                   const qor_core::ImageEncodeRequest& request);

// The "quality" option text of a JPEG: round(clamp(quality, 0, 1) × 100), halves away from zero.
std::string jpeg_quality_text(double quality);

}  // namespace qor_toolkit_gtk
