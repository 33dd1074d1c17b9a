#pragma once
// Props records of the native kinds, as far as the element tree reads them when it creates a
// node (its snapshot of text, value, selection and flags). The pieces fill them; the backend
// reads them in full.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/color.hpp"

namespace qor_core {

struct ContainerProps {
  std::optional<Color> background;
  double corner_radius = 0;
  bool clip = false;
  std::uint8_t surface_style = 2;  // 0 card, 1 window background, other plain
};

struct LabelProps {
  std::string text;
  bool dim = false;
  bool wrap = false;
  std::uint8_t alignment = 0;  // 0 start, 1 centre, 2 end
};

// One row of a navigation menu: a label, optionally decorated, optionally under a section header.
struct NavMenuRow {
  std::string label;
  std::optional<std::string> leading_icon;  // icon names
  std::optional<std::string> badge;
  std::optional<std::string> trailing_icon;
  std::optional<std::string> header;  // shown above the row
};

struct NavMenuProps {
  std::optional<std::uint64_t> selected;
  std::vector<NavMenuRow> rows;
  std::vector<std::string> page_titles;
  std::vector<std::optional<std::string>> page_icons;  // icon names, by section
};

// Tag 2 prominent, 3 tinted with `tint`, 5 flat; 0, 1 and 4 keep the default look.
struct ButtonStyle {
  std::uint8_t tag = 0;
  Color tint;
};

struct ButtonProps {
  std::string title;
  bool enabled = true;
  bool active = false;  // shown checked
  ButtonStyle style;
};

struct ToggleProps {
  bool on = false;
  bool enabled = true;
};

struct SliderProps {
  double value = 0;
  bool enabled = true;
  double minimum = 0;
  double maximum = 1;
  std::optional<double> step;
};

struct DividerProps {
  std::uint8_t orientation = 0;  // 0 horizontal, 1 vertical
};

struct ScrollProps {
  std::uint8_t axis = 0;  // 0 vertical, other horizontal
};

struct TextFieldProps {
  std::string text;
  bool enabled = true;
};

struct ProgressProps {
  std::optional<double> fraction;  // none: indeterminate
  bool spinning = false;
};

struct PickerProps {
  std::vector<std::string> options;
  std::uint64_t selected = 0;
  bool enabled = true;
};

struct TextAreaProps {
  std::string text;
};

}  // namespace qor_core
