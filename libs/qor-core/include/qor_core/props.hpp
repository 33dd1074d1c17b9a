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
};

struct LabelProps {
  std::string text;
};

struct NavMenuProps {
  std::optional<std::uint64_t> selected;
};

struct ButtonProps {
  std::string title;
  bool enabled = true;
  bool active = false;
};

struct ToggleProps {
  bool on = false;
  bool enabled = true;
};

struct SliderProps {
  double value = 0;
  bool enabled = true;
};

struct TextFieldProps {
  std::string text;
  bool enabled = true;
};

struct ProgressProps {
  std::optional<double> fraction;  // none: indeterminate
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
