#pragma once
// Changes of leaf nodes the tree hands to the backend without reading them. The records the tree
// reads (labels, buttons, toggles, sliders, progress, text fields) are in update_records.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/color.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"

namespace qor_core {

struct ContainerUpdate {
  std::optional<Color> background;
};

// A picture's tint, or its source, replaced.
struct ImageTintUpdate {
  std::optional<Color> tint;
};
struct ImageSourceUpdate {
  ImageSource source;
};
using ImageUpdate = std::variant<ImageTintUpdate, ImageSourceUpdate>;

// Showing a cover over the window's content, with the window background or a colour of its own;
// the shield flag while it is shown; hiding it again. `shielded`: input is shielded (a dismissal
// asked for then is refused), as it stood when the update was made.
struct CoverShowDefault {
  bool shielded = false;
  friend bool operator==(const CoverShowDefault&, const CoverShowDefault&) = default;
};
struct CoverShowColor {
  Color background;
  bool shielded = false;
  friend bool operator==(const CoverShowColor&, const CoverShowColor&) = default;
};
struct CoverShield {
  bool shielded = false;
  friend bool operator==(const CoverShield&, const CoverShield&) = default;
};
struct CoverHide {
  friend bool operator==(const CoverHide&, const CoverHide&) = default;
};
using CoverUpdate = std::variant<CoverShowDefault, CoverShowColor, CoverShield, CoverHide>;

}  // namespace qor_core
