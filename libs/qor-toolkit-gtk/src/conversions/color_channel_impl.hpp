#pragma once
// Colour components as 8-bit channels, shared by the canvas records and the label markup so the
// two never disagree on a colour.

#include <cmath>
#include <cstdint>

#include "qor/num.hpp"

namespace qor_toolkit_gtk::detail {

// `component` clamped to [0, 1] (NaN as 0), scaled to 0–255 and truncated.
inline std::uint8_t channel_byte(double component) noexcept {
  const double clamped = std::isnan(component) ? 0.0 : std::fmin(std::fmax(component, 0.0), 1.0);
  return qor::sat_cast<std::uint8_t>(clamped * 255.0);
}

}  // namespace qor_toolkit_gtk::detail
