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

// Showing a cover over the window's content, with the window background or a colour of its own,
// and hiding it again.
struct CoverShowDefault {};
struct CoverShowColor {
  Color background;
};
struct CoverKeep {};
struct CoverHide {};
using CoverUpdate = std::variant<CoverShowDefault, CoverShowColor, CoverKeep, CoverHide>;

}  // namespace qor_core
