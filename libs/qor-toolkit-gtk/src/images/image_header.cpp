// The size an image declares in its header, read without decoding anything.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "images/gif_frames.hpp"
#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"
#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {
namespace {

using Span = std::span<const std::uint8_t>;

// None of these readers checks bounds: the caller must first make sure that the bytes from `at` on
// exist. The bytes 01 40 read as 320 here and as 16385 with le16.
std::uint32_t be16(Span b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t be32(Span b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(Span b, std::size_t at) { return b[at] | (std::uint32_t{b[at + 1]} << 8); }
std::uint32_t le24(Span b, std::size_t at) {
  return le16(b, at) | (std::uint32_t{b[at + 2]} << 16);
}
std::uint32_t le32(Span b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Compares four bytes; the array of five is the literal with its closing NUL. Data too short for
// the tag gives false, so callers need no length check of their own before asking.
bool tag_at(Span b, std::size_t at, const char (&tag)[5]) {
  if (b.size() < at + 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

std::optional<ImageSize> png_size(Span b) {
  // The 8-byte signature and the 4-byte chunk length come before the tag at 12. The two sides end
  // at byte 24, hence the length asked for.
  if (b.size() < 24 || !tag_at(b, 12, "IHDR")) return std::nullopt;
  return ImageSize{be32(b, 16), be32(b, 20)};
}

bool is_start_of_frame(std::uint8_t marker) {
  // The three values left out lie in the same range but are no frames: C4 defines Huffman tables,
  // C8 is reserved and CC sets arithmetic coding conditions.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A JPEG's frame as its header declares it: the size, the number of components, and whether
// its scans come one after another over the whole image (progressive, or components in separate
// scans), so that the decoder keeps every coefficient of the image until the last scan.
struct JpegFrame {
  ImageSize size;
  std::uint32_t components = 0;
  bool buffered = false;
};

bool is_progressive_frame(std::uint8_t marker) {
  return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// Walks the marker segments after the two opening bytes, keeps the first frame header and goes on
// to the first scan, which jpeg_size never reaches. Where the chain breaks off after the frame,
// the frame found so far is returned, with `buffered` as its marker alone set it.
std::optional<JpegFrame> jpeg_frame(Span b) {
  std::optional<JpegFrame> frame;
  std::size_t at = 2;
  while (at + 2 <= b.size()) {
    if (b[at] != 0xFF) return frame;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9) return frame;
    if (at + 2 > b.size()) return frame;
    const std::uint32_t length = be16(b, at);
    // The length counts its own two bytes, so a smaller one cannot be valid. Adding it to `at`,
    // which stands on the length field, leads to the next marker.
    if (length < 2) return frame;
    if (marker == 0xDA) {  // the first scan: does it cover every component?
      // The byte after the length is the number of components in this scan. A frame of 3 whose
      // first scan has 1 becomes buffered; with 3 in the scan, the answer from the frame's marker
      // stands.
      if (frame && at + 3 <= b.size() && b[at + 2] < frame->components) frame->buffered = true;
      return frame;
    }
    if (is_start_of_frame(marker) && !frame) {
      if (at + 8 > b.size()) return std::nullopt;
      // The height comes before the width in the frame header, at offsets 3 and 5 from the length
      // field, so the reads are swapped to fit ImageSize. The component count follows at 7.
      frame = JpegFrame{{be16(b, at + 5), be16(b, at + 3)}, b[at + 7], is_progressive_frame(marker)};
    }
    at += length;
  }
  return frame;
}

// The same walk as jpeg_frame, but it ends at the first frame header and needs no component count,
// so 7 bytes of that segment are enough.
std::optional<ImageSize> jpeg_size(Span b) {
  std::size_t at = 2;
  while (at + 2 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image ends or data starts
    if (at + 2 > b.size()) return std::nullopt;
    const std::uint32_t length = be16(b, at);
    if (length < 2) return std::nullopt;
    if (is_start_of_frame(marker)) {
      if (at + 7 > b.size()) return std::nullopt;
      return ImageSize{be16(b, at + 5), be16(b, at + 3)};
    }
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageSize> gif_size(Span b) {
  // The sides of the logical screen follow the 6-byte signature. The first image may reach beyond
  // that screen, which bound_of looks at separately.
  if (b.size() < 10) return std::nullopt;
  return ImageSize{le16(b, 6), le16(b, 8)};
}

// The largest info header there is (version 5).
constexpr std::uint32_t kMaxBmpHeader = 124;

std::optional<ImageSize> bmp_size(Span b) {
  if (b.size() < 18) return std::nullopt;
  // The decoder sizes its buffers from these fields: what they describe must lie in the file.
  const std::uint32_t header = le32(b, 14);
  // The header starts at byte 14 and its size field counts itself. The length check above keeps
  // `b.size() - 14` from wrapping. The field at 10 is the offset of the pixel data.
  if (header < 12 || header > kMaxBmpHeader || header > b.size() - 14 || le32(b, 10) > b.size()) {
    return std::nullopt;
  }
  if (header == 12) {  // the old core header: 16-bit sides
    if (b.size() < 22) return std::nullopt;
    return ImageSize{le16(b, 18), le16(b, 20)};
  }
  if (b.size() < 26) return std::nullopt;
  // So does the colour count: the colour table must fit in the file too.
  if (header >= 36 && (b.size() < 50 || std::uint64_t{le32(b, 46)} * 4 > b.size())) {
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(le32(b, 18));
  // Both sides are signed. The unsigned subtraction below turns -480 into 480 and also holds for
  // the lowest value, whose signed negation would overflow.
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  if (width < 0) return std::nullopt;
  // A negative height means top-down rows.
  const std::uint32_t rows =
      height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
  return ImageSize{static_cast<std::uint32_t>(width), rows};
}

// Reads the first directory only. A first byte of 'I' means little-endian and anything else is
// read as big-endian; both lambdas follow that choice for every later field.
std::optional<ImageSize> tiff_size(Span b) {
  if (b.size() < 8) return std::nullopt;
  const bool little = b[0] == 'I';
  const auto u16 = [&](std::size_t at) { return little ? le16(b, at) : be16(b, at); };
  const auto u32 = [&](std::size_t at) { return little ? le32(b, at) : be32(b, at); };
  const std::size_t directory = u32(4);
  // The first test keeps the unsigned subtraction in the second from wrapping. Two bytes must be
  // left for the entry count.
  if (directory > b.size() || b.size() - directory < 2) return std::nullopt;
  const std::size_t entries = u16(directory);
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes each, after the 2-byte count: with the directory at 8, the entry of
    // index 2 starts at 8 + 2 + 24 = 34.
    const std::size_t at = directory + 2 + i * 12;
    if (at + 12 > b.size()) return std::nullopt;
    const std::uint32_t tag = u16(at);
    // Tag 256 is the image width and 257 its height.
    if (tag != 256 && tag != 257) continue;
    const std::uint32_t type = u16(at + 2);
    std::uint32_t value = 0;
    // A 16-bit value fills only the first half of the 4-byte field. Read as 32 bits, a big-endian
    // 01 40 00 00 would give 20971520 instead of 320.
    if (type == 3) {
      value = u16(at + 8);
    } else if (type == 4) {
      value = u32(at + 8);
    } else {
      return std::nullopt;
    }
    (tag == 256 ? width : height) = value;
    // The two tags may come in either order, and entries after the second one are not read.
    if (width && height) return ImageSize{*width, *height};
  }
  return std::nullopt;
}

// The tag of the first chunk, after the 12-byte RIFF header, tells which of three layouts holds
// the size.
std::optional<ImageSize> webp_size(Span b) {
  if (tag_at(b, 12, "VP8 ")) {
    if (b.size() < 30) return std::nullopt;
    // The low 14 bits are the side; the upper two are a scaling hint and must be masked off.
    return ImageSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  if (tag_at(b, 12, "VP8L")) {
    if (b.size() < 25 || b[20] != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(b, 21);
    // Both sides are packed into one word as 14-bit values, each stored less one: 639 stands for
    // 640, and 0 for a side of 1.
    return ImageSize{1 + (bits & 0x3FFF), 1 + ((bits >> 14) & 0x3FFF)};
  }
  if (tag_at(b, 12, "VP8X")) {
    if (b.size() < 30) return std::nullopt;
    // The canvas sides are 24-bit values, also stored less one.
    return ImageSize{1 + le24(b, 24), 1 + le24(b, 27)};
  }
  return std::nullopt;
}

}  // namespace

// The readers do not check the signature again, so each may be called only for the format sniffed
// here. They do check lengths themselves, and a header cut short gives no size.
std::optional<ImageSize> declared_image_size(std::span<const std::uint8_t> bytes) noexcept {
  switch (sniff_image_format(bytes)) {
    case ImageFormat::Png:
      return png_size(bytes);
    case ImageFormat::Jpeg:
      return jpeg_size(bytes);
    case ImageFormat::Gif:
      return gif_size(bytes);
    case ImageFormat::Bmp:
      return bmp_size(bytes);
    case ImageFormat::Tiff:
      return tiff_size(bytes);
    case ImageFormat::WebP:
      return webp_size(bytes);
    default:
      return std::nullopt;
  }
}

std::uint64_t image_pixel_budget(std::size_t byte_count, ImageFormat format) noexcept {
  // Limiting the byte count first bounds the products below, however large the count passed in.
  const std::uint64_t bytes = std::min<std::uint64_t>(byte_count, kMaxImageBytes);
  std::uint64_t budget = std::min(kMaxImagePixels, kFreeImagePixels + kImagePixelsPerByte * bytes);
  // This second limit has no free part, so a small PNG gets pixels by its bytes alone, and none
  // for zero bytes. The GIF limit below works the same way.
  if (format == ImageFormat::Png) budget = std::min(budget, kPngPixelsPerByte * bytes);
  if (format == ImageFormat::Gif) {
    // The decoder keeps a byte of indexes beside each pixel's 4 and more, about 6 a pixel.
    budget = std::min(budget * 4 / 6, kGifPixelsPerByte * bytes);
  }
  return budget;
}

// Gives the reason for a refusal, or nothing when the image may be decoded. within_image_caps
// makes the same tests without text, so a change to one belongs in the other.
std::optional<std::string> image_refusal(std::size_t byte_count, ImageFormat format,
                                         ImageSize size) {
  if (byte_count > kMaxImageBytes) {
    return fmt::format("{} bytes are more than 64 MiB", byte_count);
  }
  if (size.width < 1 || size.height < 1 || size.width > kMaxImageSide ||
      size.height > kMaxImageSide) {
    return fmt::format("{} x {} pixels: each side must be 1 to {}", size.width, size.height,
                       kMaxImageSide);
  }
  // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits.
  const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
  const std::uint64_t budget = image_pixel_budget(byte_count, format);
  if (pixels > budget) {
    return fmt::format("{} x {} pixels in {} bytes: more than the {} pixels such an input may have",
                       size.width, size.height, byte_count, budget);
  }
  return std::nullopt;
}

// Builds no message, which could allocate and throw, so it can be noexcept.
bool within_image_caps(std::size_t byte_count, ImageFormat format, ImageSize size) noexcept {
  if (byte_count > kMaxImageBytes || size.width < 1 || size.height < 1 ||
      size.width > kMaxImageSide || size.height > kMaxImageSide) {
    return false;
  }
  return std::uint64_t{size.width} * size.height <= image_pixel_budget(byte_count, format);
}

bool is_svg_markup(std::span<const std::uint8_t> bytes) noexcept {
  // Markup opens with an XML declaration, a comment or the element itself; the root element
  // comes early, within the first 4 KiB (spaces before the markup included, so that the answer
  // never reads further).
  constexpr std::size_t kRootWithin = 4096;
  const Span head = bytes.first(std::min(bytes.size(), kRootWithin));
  std::size_t at = 0;
  // Steps over a UTF-8 byte order mark.
  if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;
  while (at < head.size() &&
         (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) {
    ++at;
  }
  // Text that merely mentions "<svg" further on is turned down here, because the first character
  // after the spaces must open markup.
  if (at >= head.size() || head[at] != '<') return false;
  const std::string_view text(reinterpret_cast<const char*>(head.data()) + at, head.size() - at);
  return text.find("<svg") != std::string_view::npos;
}

namespace {

// A JPEG whose decoder keeps every coefficient costs 2 bytes per component and pixel beside the
// 4 of the decoded image, so it may declare that much fewer pixels than the budget's 4 a pixel.
std::optional<std::string> buffered_jpeg_refusal(Span bytes) {
  const std::optional<JpegFrame> frame = jpeg_frame(bytes);
  if (!frame || !frame->buffered) return std::nullopt;
  // Three components cost 4 + 6 = 10 bytes a pixel, which leaves 4/10 of the usual budget; one
  // component leaves 4/6. A declared count of zero is taken as one.
  const std::uint64_t cost = 4 + 2 * std::uint64_t{std::max<std::uint32_t>(frame->components, 1)};
  const std::uint64_t budget = image_pixel_budget(bytes.size(), ImageFormat::Jpeg) * 4 / cost;
  const std::uint64_t pixels = std::uint64_t{frame->size.width} * frame->size.height;
  if (pixels <= budget) return std::nullopt;
  return fmt::format("{} x {} pixels in {} bytes: more than the {} pixels such an input may have",
                     frame->size.width, frame->size.height, bytes.size(), budget);
}

}  // namespace

// The cheap first gate: it looks at the size and the opening bytes and reads no dimensions, so
// passing it does not mean that the image decodes.
std::optional<std::string> quick_decode_refusal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxImageBytes) {
    return fmt::format("{} bytes are more than 64 MiB", bytes.size());
  }
  if (sniff_image_format(bytes) == ImageFormat::Unknown && !is_svg_markup(bytes)) {
    return std::string("not a PNG, JPEG, GIF, BMP, TIFF, WebP or SVG image");
  }
  return std::nullopt;
}

namespace {

// The bound, with the SVG document's drawing pixels when a scan already gave them.
qor::Expected<DecodeBound> bound_of(std::span<const std::uint8_t> bytes,
                                    std::optional<std::uint64_t> svg_pixels,
                                    const std::atomic<bool>* cancelled) {
  using Result = qor::Expected<DecodeBound>;
  if (std::optional<std::string> refusal = quick_decode_refusal(bytes)) {
    return Result::failure(std::move(*refusal));
  }
  const ImageFormat format = sniff_image_format(bytes);
  // Past the gate above, an unknown format can only be SVG markup.
  if (format == ImageFormat::Unknown) {
    if (svg_pixels) {
      // The caller's figure replaces the scan. It is brought into 1 to kFreeImagePixels, and the
      // declared size stays unset on this path.
      const std::uint64_t pixels = std::clamp<std::uint64_t>(*svg_pixels, 1, kFreeImagePixels);
      return DecodeBound{format, true, pixels, pixels};
    }
    const qor::Expected<SvgCost> cost = svg_cost(bytes, cancelled);
    if (!cost.ok()) return Result::failure("the SVG document: " + cost.error());
    const std::uint64_t pixels = svg_drawing_pixels(cost.value());
    DecodeBound bound{format, true, pixels, pixels};
    if (cost.value().declared_width > 0) {
      const auto [width, height] = svg_drawing_size(static_cast<int>(cost.value().declared_width),
                                                    static_cast<int>(cost.value().declared_height),
                                                    pixels);
      bound.declared = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
      bound.smallest = bound.declared;
      bound.shape_only = cost.value().declared_follows_resolution;
      // One more pixel is allowed on each side: a drawing of 100 x 50 counts 101 x 51 = 5151, but
      // never more than `pixels`.
      bound.declared_pixels =
          std::min(pixels, (std::uint64_t{bound.declared.width} + 1) * (bound.declared.height + 1));
    }
    return bound;
  }
  const std::optional<ImageSize> declared = declared_image_size(bytes);
  if (!declared) return Result::failure("the image header does not read");
  if (std::optional<std::string> refusal = image_refusal(bytes.size(), format, *declared)) {
    return Result::failure(std::move(*refusal));
  }
  DecodeBound bound{format, false, image_pixel_budget(bytes.size(), format),
                    std::uint64_t{declared->width} * declared->height, *declared, *declared};
  if (format == ImageFormat::Jpeg) {
    // Comes after the general check because its budget is tighter: a JPEG that passed
    // image_refusal can still fail here.
    if (std::optional<std::string> refusal = buffered_jpeg_refusal(bytes)) {
      return Result::failure(std::move(*refusal));
    }
  }
  // Only a GIF needs more than its header, since its first image has a place and size of its own.
  if (format != ImageFormat::Gif) return bound;
  const std::optional<GifFirstFrame> first = gif_first_frame(bytes);
  if (!first) return Result::failure("the GIF's first image is missing or cut short");
  // The decoder lays the image out where it reaches, its offset included.
  if (std::optional<std::string> refusal = image_refusal(bytes.size(), format, first->extent)) {
    return Result::failure("the GIF's first image: " + *refusal);
  }
  // Covers both the screen and the first image: 100 x 100 with an extent of 150 x 80 becomes 150 x
  // 100, and the pixel count rises from 10000 to 15000. `smallest` keeps the screen's size.
  bound.declared = {std::max(declared->width, first->extent.width),
                    std::max(declared->height, first->extent.height)};
  bound.declared_pixels = std::max(bound.declared_pixels,
                                   std::uint64_t{bound.declared.width} * bound.declared.height);
  return bound;
}

}  // namespace

qor::Expected<DecodeBound> decode_bound(std::span<const std::uint8_t> bytes,
                                        const std::atomic<bool>* cancelled) {
  return bound_of(bytes, std::nullopt, cancelled);
}

// For callers that have already scanned the SVG. The figure is ignored for the other formats, and
// there is no cancel flag because no scan runs.
qor::Expected<DecodeBound> decode_bound_after_scan(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t svg_pixels) {
  return bound_of(bytes, svg_pixels, nullptr);
}

// Works out the whole bound and keeps only the error, so an SVG document is scanned in full on
// each call.
std::optional<std::string> decode_refusal(std::span<const std::uint8_t> bytes) {
  qor::Expected<DecodeBound> bound = decode_bound(bytes);
  if (bound.ok()) return std::nullopt;
  return bound.error();
}

}  // namespace qor_toolkit_gtk
