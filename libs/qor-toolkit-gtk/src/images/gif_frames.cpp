// Finding the first image of a GIF by walking its blocks.
#include "images/gif_frames.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::size_t kGifHeader = 6;
constexpr std::size_t kScreenDescriptor = 7;
constexpr std::size_t kImageDescriptor = 10;  // the separator and nine bytes
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kColourTableFlag = 0x80;

std::uint32_t gif_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

// Bytes of the colour table the packed field announces (none without its flag).
std::size_t colour_table_bytes(std::uint8_t packed) {
  if ((packed & kColourTableFlag) == 0) return 0;
  return std::size_t{3} << ((packed & 0x07) + 1);
}

// The offset past a run of data sub-blocks ending with an empty one; none when cut short.
std::optional<std::size_t> skip_sub_blocks(std::span<const std::uint8_t> b, std::size_t at) {
  while (at < b.size()) {
    const std::size_t length = b[at];
    ++at;
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<GifFirstFrame> gif_first_frame(std::span<const std::uint8_t> b) noexcept {
  if (b.size() < kGifHeader + kScreenDescriptor) return std::nullopt;
  std::size_t at = kGifHeader + kScreenDescriptor + colour_table_bytes(b[kGifHeader + 4]);
  while (at < b.size()) {
    const std::uint8_t block = b[at];
    if (block == kExtensionIntroducer) {
      if (at + 2 > b.size()) return std::nullopt;
      const std::optional<std::size_t> next = skip_sub_blocks(b, at + 2);
      if (!next) return std::nullopt;
      at = *next;
      continue;
    }
    if (block != kImageSeparator) return std::nullopt;  // the trailer, or not a block at all
    if (at + kImageDescriptor + 1 > b.size()) return std::nullopt;
    const ImageSize size{gif_u16(b, at + 5), gif_u16(b, at + 7)};
    const ImageSize extent{gif_u16(b, at + 1) + size.width, gif_u16(b, at + 3) + size.height};
    // Past the descriptor, its colour table and the LZW code size come the data blocks.
    const std::size_t data = at + kImageDescriptor + colour_table_bytes(b[at + 9]) + 1;
    const std::optional<std::size_t> end = skip_sub_blocks(b, data);
    if (!end) return std::nullopt;
    return GifFirstFrame{*end, size, extent};
  }
  return std::nullopt;
}

}  // namespace qor_toolkit_gtk
