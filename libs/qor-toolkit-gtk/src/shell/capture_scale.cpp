/*
 * Reads the capture scale from the environment, refusing an out-of-range value instead of clamping
 * it, and turns sizes into whole pixels.
 */
#include "shell/capture_scale.hpp"

#include <cmath>

#include "qor/env.hpp"
#include "qor/num.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"

namespace qor_toolkit_gtk {

std::optional<double> capture_scale() {
  const std::optional<std::string> raw = qor::env_text("QOR_CAPTURE_SCALE");
  if (!raw) return std::nullopt;
  const std::optional<double> value = qor::parse_f64(qor::trim_ws(*raw));
  // NaN passes both range comparisons, so it needs the separate finite check.
  if (!value || !std::isfinite(*value) || *value < 0.5 || *value > 4.0) return std::nullopt;
  return value;
}

PixelSize scaled_pixel_size(double width, double height, double scale) noexcept {
  // 100.5 at scale 1.5 is 150.75, which becomes 151.
  return PixelSize{qor::sat_cast<std::uint32_t>(std::ceil(width * scale)),
                   qor::sat_cast<std::uint32_t>(std::ceil(height * scale))};
}

}  // namespace qor_toolkit_gtk
