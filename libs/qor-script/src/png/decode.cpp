// PNG decoding: chunk walk, inflate of the IDAT stream, unfiltering, conversion to RGBA.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "inflate_impl.hpp"
#include "png/png.hpp"
#include "unfilter.hpp"

namespace qor_script {
namespace {

using Result = qor::Expected<DecodedImage>;

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  std::uint8_t interlace = 0;
};

// Reads four bytes, most significant first: 00 00 01 02 gives 258. The caller makes sure that at +
// 3 is inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The array has five elements because a literal such as "IHDR" carries a terminating zero, which
// is not compared.
bool chunk_type_is(std::span<const std::uint8_t> b, std::size_t at, const char (&type)[5]) {
  for (int i = 0; i < 4; ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(type[i])) return false;
  }
  return true;
}

// The default stands for type 6 (RGBA); decode_png turns away the types not listed here before
// calling.
std::size_t channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// Samples to RGBA pixels, each sample's first (most significant) byte; one loop per layout.
void to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixel_count,
             std::uint8_t color_type, std::size_t sample_bytes) {
  // The distance between neighbouring samples. For 16-bit RGB, s is 2 and bpp is 6, so bytes 0, 2
  // and 4 of each pixel are taken and the low bytes skipped.
  const std::size_t s = sample_bytes;
  const std::size_t bpp = channels_of(color_type) * s;
  auto each = [&](auto write) {
    for (std::size_t i = 0; i < pixel_count; ++i, in += bpp, out += 4) write(in, out);
  };
  switch (color_type) {
    case 0:
      return each([](const std::uint8_t* p, std::uint8_t* q) {
        q[0] = q[1] = q[2] = p[0];
        q[3] = 255;
      });
    case 4:
      return each([s](const std::uint8_t* p, std::uint8_t* q) {
        q[0] = q[1] = q[2] = p[0];
        q[3] = p[s];
      });
    case 2:
      return each([s](const std::uint8_t* p, std::uint8_t* q) {
        q[0] = p[0];
        q[1] = p[s];
        q[2] = p[2 * s];
        q[3] = 255;
      });
    default:
      return each([s](const std::uint8_t* p, std::uint8_t* q) {
        q[0] = p[0];
        q[1] = p[s];
        q[2] = p[2 * s];
        q[3] = p[3 * s];
      });
  }
}

}  // namespace

std::vector<std::uint8_t> zeroed_bytes(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

Result decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= 7 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    return Result::failure("not a PNG");
  }
  // Eight signature bytes plus the eight of a chunk's length and type, so the first pass of the
  // loop can read both.
  if (bytes.size() < 16) return Result::failure("no IHDR");

  std::optional<Header> header;
  std::vector<std::uint8_t> compressed;
  // At the top of each round offset + 8 is within the data. The 64-bit type keeps sums with a
  // 32-bit chunk length from wrapping.
  std::uint64_t offset = 8;
  for (;;) {
    const std::uint64_t length = be32(bytes, offset);
    if (offset + 8 + length > bytes.size()) return Result::failure("truncated PNG chunk");
    const std::size_t data = offset + 8;
    if (chunk_type_is(bytes, offset + 4, "IHDR")) {
      if (length < 13) return Result::failure("short IHDR");
      header = Header{be32(bytes, data), be32(bytes, data + 4), bytes[data + 8], bytes[data + 9],
                      bytes[data + 12]};
    } else if (chunk_type_is(bytes, offset + 4, "IDAT")) {
      // The chunks are joined before inflating because one compressed stream may be split between
      // them at any byte.
      compressed.insert(compressed.end(), bytes.begin() + data, bytes.begin() + data + length);
    } else if (chunk_type_is(bytes, offset + 4, "IEND")) {
      break;
    }
    // Length, type and CRC take 4 bytes each around the data: a 13-byte IHDR at offset 8 puts the
    // next chunk at 33.
    const std::uint64_t next = offset + 12 + length;
    if (next + 8 > bytes.size()) break;  // the CRC of the last chunk may be missing
    offset = next;
  }

  if (!header) return Result::failure("no IHDR");
  if (header->interlace != 0) return Result::failure("interlaced PNG");
  const std::uint8_t type = header->color_type;
  // Type 3 (palette) is refused here, as the chunk walk collects no palette.
  if (type != 0 && type != 2 && type != 4 && type != 6) {
    return Result::failure(fmt::format("PNG color type {}", type));
  }
  if (header->bit_depth != 8 && header->bit_depth != 16) {
    return Result::failure(fmt::format("PNG bit depth {}", header->bit_depth));
  }
  // The zlib header takes two bytes; this check also makes the subspan(2) below valid.
  if (compressed.size() < 2) return Result::failure("empty IDAT");

  const std::uint64_t sample_bytes = header->bit_depth / 8;
  const std::uint64_t pixel_bytes = channels_of(type) * sample_bytes;
  const std::uint64_t row_bytes = header->width * pixel_bytes;  // below 2^35
  // Each row is preceded by a filter byte: 100 RGB pixels at 8 bits need 301 bytes per row. With
  // large header values the product can pass 64 bits, hence the checked multiplication.
  std::uint64_t needed = 0;
  const bool too_big =
      __builtin_mul_overflow(std::uint64_t{header->height}, row_bytes + 1, &needed);
  // Only what the header asks for is kept; the rest of the stream is decoded and dropped.
  const std::uint64_t keep = too_big ? std::numeric_limits<std::uint64_t>::max() : needed;
  // Runs even when the size overflowed, so a damaged stream reports its own error rather than
  // "short image data".
  auto inflated = detail::inflate_at_most(std::span(compressed).subspan(2), keep);
  if (!inflated.ok()) return Result::failure(inflated.error());
  if (too_big || inflated.value().size() < needed) return Result::failure("short image data");

  // From here every size is at most `needed`, which the data holds.
  std::vector<std::uint8_t> raw = std::move(inflated.value());
  const std::size_t row = static_cast<std::size_t>(row_bytes);
  const std::size_t bpp = static_cast<std::size_t>(pixel_bytes);
  const std::size_t height = header->height;
  // Works in place on `raw`; the pixel bytes are afterwards taken from the first row * height
  // bytes, with no filter bytes between rows.
  if (const auto bad = detail::unfilter_rows(raw.data(), row, height, bpp)) {
    return Result::failure(fmt::format("PNG filter {}", *bad));
  }
  // Drops the surplus of one byte per row, which matters when `raw` itself becomes the pixels.
  raw.resize(row * height);

  DecodedImage decoded;
  decoded.width = header->width;
  decoded.height = header->height;
  if (type == 6 && header->bit_depth == 8) {
    decoded.pixels = std::move(raw);  // already RGBA
  } else {
    const std::size_t pixel_count = static_cast<std::size_t>(header->width) * height;
    decoded.pixels = zeroed_bytes(pixel_count * 4);
    // Covers the remaining layouts, including 16-bit RGBA, which shrinks from 8 bytes per pixel to
    // 4.
    to_rgba(raw.data(), decoded.pixels.data(), pixel_count, type, sample_bytes);
  }
  return decoded;
}

}  // namespace qor_script
