#pragma once
// Props records of the native kinds, as far as the element tree reads them when it creates a
// node (its snapshot of text, value, selection and flags). The pieces fill them; the backend
// reads them in full.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/canvas_items.hpp"
#include "qor_core/color.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/label_runs.hpp"
#include "qor_core/menu_item.hpp"

namespace qor_core {

// How a container's surface is drawn: the theme's card or window background, or plain (any other
// byte reads as plain).
enum class SurfaceStyle : std::uint8_t { Card = 0, Background = 1, Plain = 255 };

struct ContainerProps {
  std::optional<Color> background;
  double corner_radius = 0;
  bool clip = false;
  SurfaceStyle surface_style = SurfaceStyle::Plain;
};

// A label's text style: a style kind with its overrides.
struct LabelTextStyle {
  TextStyleKind kind = TextStyleKind::Body;
  double custom_size = 13.0;  // points; the custom kinds
  std::string custom_family;  // TextStyleKind::CustomFamily
  bool italic = false;
  bool tabular_figures = false;
  bool monospace = false;
  FontWeight weight = FontWeight::Unset;  // Unset: the kind's own
  friend bool operator==(const LabelTextStyle&, const LabelTextStyle&) = default;
};

// A change of a label's text colour: keep it, drop it, or set it.
struct KeepColor {
  friend bool operator==(KeepColor, KeepColor) = default;
};
struct NoColor {
  friend bool operator==(NoColor, NoColor) = default;
};
using ColorChange = std::variant<KeepColor, NoColor, Rgba>;

// Where a label's lines sit across its width.
enum class TextAlignment : std::uint8_t { Leading = 0, Center = 1, Trailing = 2 };

struct LabelProps {
  std::string text;
  bool dim = false;
  bool wrap = false;
  TextAlignment alignment = TextAlignment::Leading;
  std::optional<LabelTextStyle> text_style;
  ColorChange color;
  std::vector<LabelRun> runs;  // none: plain text
};

// One row of a navigation menu: a label, optionally decorated, optionally under a section header.
struct NavMenuRow {
  std::string label;
  std::optional<std::string> leading_icon;  // icon names
  std::optional<std::string> badge;
  std::optional<std::string> trailing_icon;
  std::optional<std::string> header;   // shown above the row
  std::vector<MenuItem> context_menu;  // none: the row has no context menu
  std::optional<Rgba> leading_tint;    // none: the theme's colour
  std::optional<Rgba> trailing_tint;
  friend bool operator==(const NavMenuRow&, const NavMenuRow&) = default;
};

struct NavMenuProps {
  std::optional<std::uint64_t> selected;
  std::vector<std::string> keys;  // one per row: its section's key; tabs around the menu use them
  std::vector<NavMenuRow> rows;
  std::vector<std::string> page_titles;
  std::vector<std::optional<std::string>> page_icons;  // icon names, by section
  // By section: the row may be dragged at all; empty when the sidebar has no arrangement.
  std::vector<bool> movable;
  // By section: the row may change group but keeps its place in a sorted group; filled only
  // while the sidebar regroups rows.
  std::vector<bool> sorted;
  std::uint8_t flag = 0;  // the sidebar's own: 1 while it regroups rows
  friend bool operator==(const NavMenuProps&, const NavMenuProps&) = default;
};

// Tag 2 prominent, 3 tinted with `tint`, 5 flat; 0, 1 and 4 keep the default look.
struct ButtonStyle {
  std::uint8_t tag = 0;
  Color tint;
  friend bool operator==(const ButtonStyle&, const ButtonStyle&) = default;
};

// A button's icon: a built-in symbol code or an icon name or file path.
using ButtonIcon = std::variant<std::uint8_t, std::string>;

struct ButtonProps {
  std::string title;
  bool enabled = true;
  bool active = false;  // shown checked
  ButtonStyle style;
  std::optional<ButtonIcon> icon;
  bool icon_only = false;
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
  Orientation orientation = Orientation::Horizontal;
};

struct ScrollProps {
  Orientation axis = Orientation::Vertical;  // the direction the content scrolls
};

struct TextFieldProps {
  std::string text;
  bool enabled = true;
  std::string placeholder;
};

// Where an image comes from: an asset name, encoded bytes, or a handle of the image registry.
struct ImageName {
  std::string name;
};
struct ImageBytes {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
struct ImageHandle {
  std::uint64_t handle = 0;
};
using ImageSource = std::variant<ImageName, ImageBytes, ImageHandle>;

// How a picture fills its frame.
enum class ContentFit : std::uint8_t {
  Contain = 0,  // the whole picture inside the frame, proportions kept
  Cover = 1,    // the frame filled, proportions kept, the rest cropped
  Fill = 2,     // stretched to the frame
};

struct ImageProps {
  std::optional<Color> tint;
  ImageSource source;
  bool follow_theme = false;  // drawn in the theme's text colour when it has no tint
  ContentFit fit = ContentFit::Contain;
  // Width over height kept by the image piece's own layout; the backend does not read it.
  std::optional<double> aspect_ratio;
  std::uint8_t reserved = 0;  // carried unchanged; the backend does not read it
};

// A canvas's drawing; the canvas piece creates its node with none and sends each new list.
struct CanvasProps {
  std::vector<CanvasItem> ops;
};

struct ProgressProps {
  std::optional<double> fraction;  // none: indeterminate
  bool spinning = false;
  bool large = false;  // an indeterminate spinner of 48 rather than 24 pixels
};

// How the backend shows a picker's options; any byte above 2 reads as radio buttons too.
enum class PickerStyle : std::uint8_t { DropDown = 0, LinkedToggles = 1, RadioButtons = 2 };

struct PickerProps {
  std::vector<std::string> options;
  std::uint64_t selected = 0;
  bool enabled = true;
  PickerStyle style = PickerStyle::DropDown;
};

struct TextAreaProps {
  std::string text;
  std::string placeholder;
  std::uint32_t min_lines = 0;
  std::uint32_t max_lines = 0;  // 0: no maximum
  bool editable = true;
  bool submit_on_enter = false;  // Enter sends a submit (kind 2); Shift+Enter breaks the line
};

}  // namespace qor_core
