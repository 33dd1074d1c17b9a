#pragma once

// Decoding image bytes into a texture (with a pixbuf where one can be made) and encoding such an
// image back into PNG, JPEG, TIFF or BMP bytes. Image bytes come from the application and from
// files, so the size an image declares is read from its header first and refused above the caps
// below, before any pixel is decoded; of a GIF only the first image is read. SVG markup is drawn
// at its own size, scaled down to fit the caps.

#include <gtk/gtk.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "qor/expected.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_event.hpp"
#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {

inline constexpr std::size_t kMaxImageBytes = std::size_t{64} << 20;
// Larger than any desktop image needs: 16384 pixels a side, 2^26 pixels (256 MiB decoded).
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;
// What an image may declare beyond its bytes: up to 2^23 pixels (a 3840 x 2160 screen fits)
// whatever its length, and 4 more for each byte. An input under 1 MiB thus decodes into at
// most 12.6 million pixels, about 50 MB. Formats whose decoders keep more than 4 bytes a pixel
// get fewer: a GIF two thirds, a progressive JPEG 4 / (4 + 2 per component), so that any input
// of at most 1 MiB costs at most 64 MB.
inline constexpr std::uint64_t kFreeImagePixels = std::uint64_t{1} << 23;
inline constexpr std::uint64_t kImagePixelsPerByte = 4;
// The most pixels one byte of PNG or GIF data can become: deflate packs at most 1032 bytes into
// one, of 8 one-bit pixels each; an LZW code of 12 bits stands for at most 4096 pixels.
inline constexpr std::uint64_t kPngPixelsPerByte = 1032 * 8;
inline constexpr std::uint64_t kGifPixelsPerByte = 4096 * 8 / 12;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size a PNG, JPEG, GIF, BMP, TIFF or WebP header declares; none for other bytes and for a
// header that is cut short or malformed.
std::optional<ImageSize> declared_image_size(std::span<const std::uint8_t> bytes) noexcept;

// The most pixels `byte_count` bytes of the format may declare: the free pixels and 4 per byte,
// at most kMaxImagePixels, and for PNG and GIF no more than their data can hold.
std::uint64_t image_pixel_budget(std::size_t byte_count, ImageFormat format) noexcept;

// Why bytes of this length and format declaring this size are not decoded (at most 64 MiB,
// both sides from 1 to 16384, and the pixel budget); none when they may be.
std::optional<std::string> image_refusal(std::size_t byte_count, ImageFormat format,
                                         ImageSize size);
bool within_image_caps(std::size_t byte_count, ImageFormat format, ImageSize size) noexcept;

// Whether the bytes are SVG markup (what the framework's own symbols are shown from).
bool is_svg_markup(std::span<const std::uint8_t> bytes) noexcept;

// What a decode of bytes may give: their format, the most pixels their image may have (what the
// drawing budget leaves an SVG; what their length allows other bytes) and the pixels they
// declare, and the sides their header declares (for a GIF, as far as its first image reaches).
// An SVG of a declared size (`SvgCost`) has the sides it is drawn at, and a pixel more or less
// each side for the renderer's rounding; one of no size the scan can tell has none (0 x 0) and
// declares the most pixels. The decoder's answer is held to these sides: exactly, but for the
// rounding of an SVG and a GIF, which may be as small as its logical screen (`smallest`).
struct DecodeBound {
  ImageFormat format = ImageFormat::Unknown;
  bool svg = false;
  std::uint64_t most_pixels = 0;
  std::uint64_t declared_pixels = 0;
  ImageSize declared;
  ImageSize smallest;
  // An SVG document sized in physical units: the renderer's resolution sets its pixels, so the
  // answer is held to the declared shape and the drawing's pixels, not to the declared sides.
  bool shape_only = false;
};

// The size an SVG of its own size `width` x `height` is drawn at: scaled down (keeping its shape)
// to within the caps and `pixels`, at least 1 x 1.
std::pair<int, int> svg_drawing_size(int width, int height, std::uint64_t pixels);

// Why these bytes are not decoded: too long, of no format read here, a header that does not
// read, a declared size above the caps, a GIF whose first image is missing, cut short or too
// large, or an SVG document beyond its drawing limits; else what their decode may give. Reads
// headers, walks GIF blocks and JPEG segments, and scans SVG markup up to its first limit: not
// for the main thread when the bytes come from outside. Once `cancelled` (when given) is set,
// the scan of SVG markup ends early, refused.
qor::Expected<DecodeBound> decode_bound(std::span<const std::uint8_t> bytes,
                                        const std::atomic<bool>* cancelled = nullptr);
std::optional<std::string> decode_refusal(std::span<const std::uint8_t> bytes);

// The same for bytes a scan already let through, with the drawing pixels it gave an SVG
// document: the markup is not scanned again, the headers of other bytes are read as above.
qor::Expected<DecodeBound> decode_bound_after_scan(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t svg_pixels);

// The refusals that read no more than the first 4 KiB: more than 64 MiB, or of no format read
// here. What the main thread checks of bytes from outside.
std::optional<std::string> quick_decode_refusal(std::span<const std::uint8_t> bytes);

// A decoded image: the texture, the pixbuf made from it (absent when that failed, or when the
// image is only drawn) and its numbers.
struct DecodedImage {
  qor_core::GRef<GdkTexture> texture;
  qor_core::GRef<GdkPixbuf> pixbuf;
  qor_core::ImageInfo info;
  // Whether the texture's pixels are in the memory format the renderers draw from
  // (GDK_MEMORY_DEFAULT, premultiplied), so that its first draw converts nothing.
  bool ready_to_draw = false;
};

// What a decode is for: an image kept as decoded (its pixbuf and texture share the exact pixels,
// for encoding), or one drawn (its texture converted off the main thread into the renderers'
// format, no pixbuf: the main thread would otherwise convert every pixel at its first draw).
enum class DecodedUse : std::uint8_t { Kept = 0, Drawn = 1 };

// Decodes in this process, after `decode_refusal`; none when the bytes are refused or do not
// decode. The texture and the pixbuf share one copy of the pixels. Any thread. The image
// libraries can abort, exhaust memory or run without end on hostile bytes, so bytes from outside
// are decoded by a decoder process instead (`decode_untrusted_image`); this is for the decoder
// and for images the application ships. An image of more than `max_pixels` is not decoded, and
// SVG markup is drawn at most that large (a fuzzer's inputs must decode in milliseconds).
std::optional<DecodedImage> decode_image_bytes(std::span<const std::uint8_t> bytes,
                                               std::uint64_t max_pixels = kMaxImagePixels);

// The same decode with gdk-pixbuf alone (none of GDK), of bytes whose `bound` is known: what the
// decoder process runs. Nothing is checked or scanned again.
qor_core::GRef<GdkPixbuf> decode_pixbuf_bytes(std::span<const std::uint8_t> bytes,
                                              const DecodeBound& bound);

// The image of a decoded pixbuf, its texture sharing the pixels. Any thread.
DecodedImage decoded_from_pixbuf(qor_core::GRef<GdkPixbuf> pixbuf, ImageFormat format);

// The image of a decoded pixbuf for drawing: its texture a copy of the pixels in the renderers'
// memory format, no pixbuf; none when the copy's memory cannot be had. Any thread but the main
// one, for large images.
std::optional<DecodedImage> drawn_from_pixbuf(qor_core::GRef<GdkPixbuf> pixbuf, ImageFormat format);

// The encoded bytes, or the failure text of code 1 (`qor_core::kEncodeNotEncodable`).
using EncodeOutcome = std::variant<qor_core::Bytes, std::string>;
EncodeOutcome encode_decoded_image(const DecodedImage& image,
                                   const qor_core::ImageEncodeRequest& request);

// The "quality" option text of a JPEG: round(clamp(quality, 0, 1) × 100), halves away from zero.
std::string jpeg_quality_text(double quality);

}  // namespace qor_toolkit_gtk
