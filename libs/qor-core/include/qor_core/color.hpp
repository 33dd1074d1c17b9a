#pragma once

// Colours as pieces hand them to the backend: four components, each meant in 0 to 1. Whoever
// turns them into native values clamps them.

namespace qor_core {

struct Rgba {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

using Color = Rgba;

}  // namespace qor_core
