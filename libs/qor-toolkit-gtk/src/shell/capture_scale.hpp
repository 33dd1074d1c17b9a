#pragma once

// The scale of window captures asked for by the environment, and pixel sizes at a scale.

#include <cstdint>
#include <optional>

namespace qor_toolkit_gtk {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// QOR_CAPTURE_SCALE, read on every call: a decimal number from 0.5 to 4 (both included),
// blanks around it allowed; anything else gives none.
std::optional<double> capture_scale();

// Each side times the scale, rounded up, clamped to 0..4294967295 (NaN as 0).
PixelSize scaled_pixel_size(double width, double height, double scale) noexcept;

}  // namespace qor_toolkit_gtk
