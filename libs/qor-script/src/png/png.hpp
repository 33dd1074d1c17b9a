#pragma once

// A small PNG decoder for reading pixels out of window captures: non-interlaced greyscale,
// grey with alpha, RGB and RGBA at 8 or 16 bits per sample, with its own inflate. Checksums
// are not checked. Failures are returned as texts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qor/expected.hpp"

namespace qor_script {

struct DecodedImage {
  std::vector<std::uint8_t> pixels;  // width * height RGBA pixels, 8 bits each, rows top down
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// The image, or one of "not a PNG", "no IHDR", "truncated PNG chunk", "short IHDR",
// "interlaced PNG", "PNG color type {}", "PNG bit depth {}", "empty IDAT", "short image data",
// "PNG filter {}" or an error of `inflate`. A 16-bit sample contributes its high byte.
// Memory use is bounded by what the header (checked) and the compressed data justify.
qor::Expected<DecodedImage> decode_png(std::span<const std::uint8_t> bytes);

// Raw deflate data (no zlib header) to bytes, or one of "deflate data ran out",
// "short stored block", "bad deflate block type", "too many code lengths",
// "repeat with no previous length", "bad Huffman code", "bad Huffman symbol",
// "bad length code", "bad distance code", "distance before the start".
qor::Expected<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> data);

std::vector<std::uint8_t> zeroed_bytes(std::size_t n);

}  // namespace qor_script
