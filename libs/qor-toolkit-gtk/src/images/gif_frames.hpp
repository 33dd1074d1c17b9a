#pragma once
// The first image of a GIF: where its data ends and the size its descriptor declares. A picture
// is still, so only that image is decoded; the frames after it, however many, are never read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "images/image_codecs.hpp"

namespace qor_toolkit_gtk {

struct GifFirstFrame {
  std::size_t end = 0;  // the offset just past the image's last data block
  ImageSize size;       // as its descriptor declares it
  ImageSize extent;     // how far it reaches from the screen's corner: its offset plus its size
  friend bool operator==(const GifFirstFrame&, const GifFirstFrame&) = default;
};

// Walks the blocks up to the end of the first image; none when the bytes are not a GIF, or end
// or break before that image is complete. Any thread.
std::optional<GifFirstFrame> gif_first_frame(std::span<const std::uint8_t> bytes) noexcept;

// The GIF byte that ends a stream.
inline constexpr std::uint8_t kGifTrailer = 0x3B;

}  // namespace qor_toolkit_gtk
