#pragma once
// Single-property changes of leaf nodes, as the tree hands them to the backend after a piece
// changed one property. Each kind takes its own update type; any other type is ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/color.hpp"
#include "qor_core/props.hpp"

namespace qor_core {

struct TextUpdate {
  std::string text;
};
struct EnabledUpdate {
  bool enabled = true;
};
struct CheckedUpdate {
  bool checked = false;
};
struct ValueUpdate {
  double value = 0;
};

// A label's colour, or its text style, replaced; the text with styled runs (none: plain).
struct LabelColorUpdate {
  ColorChange color;
};
struct LabelStyleUpdate {
  LabelTextStyle style;
};
struct LabelRunsUpdate {
  std::string text;
  std::vector<LabelRun> runs;
};
using LabelUpdate = std::variant<TextUpdate, LabelColorUpdate, LabelStyleUpdate, LabelRunsUpdate>;

// A button's label with an optional icon, shown alone when `icon_only`.
struct ButtonContentUpdate {
  std::string label;
  std::optional<ButtonIcon> icon;
  bool icon_only = false;
};
using ButtonUpdate =
    std::variant<TextUpdate, ButtonContentUpdate, EnabledUpdate, CheckedUpdate, ButtonStyle>;
using ToggleUpdate = std::variant<CheckedUpdate, EnabledUpdate>;
using SliderUpdate = std::variant<ValueUpdate, EnabledUpdate>;

struct FieldTextUpdate {
  std::string text;
  bool skip = false;  // the change came from the field itself
};
struct PlaceholderUpdate {
  std::string text;
};
using TextFieldUpdate = std::variant<FieldTextUpdate, PlaceholderUpdate, EnabledUpdate>;

struct SpinningUpdate {
  bool spinning = false;
};
using ProgressUpdate = std::variant<ValueUpdate, SpinningUpdate>;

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
