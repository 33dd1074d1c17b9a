#pragma once
// Geometry in device-independent pixels (64-bit floats), as layouts and renderers exchange it.

#include <optional>

namespace qor_core {

struct Size {
  double width = 0.0;
  double height = 0.0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// What a parent offers a child; an absent axis leaves the child free to answer its natural extent.
struct SizeProposal {
  std::optional<double> width;
  std::optional<double> height;
  friend constexpr bool operator==(const SizeProposal&, const SizeProposal&) = default;
};

}  // namespace qor_core
