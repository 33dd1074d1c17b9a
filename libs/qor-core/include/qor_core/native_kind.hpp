#pragma once

// The one-byte native kinds the backend dispatches on, derived from a node's kind name.

#include <array>
#include <cstdint>
#include <string_view>

namespace qor_core {

enum class NativeKind : std::uint8_t {
  Container = 0,
  Label = 1,
  Button = 2,
  Toggle = 3,
  Slider = 4,
  TextField = 5,
  TextArea = 6,
  Picker = 7,
  Divider = 8,
  Scroll = 9,
  Image = 10,
  Progress = 11,
  Canvas = 12,
  Nav = 13,
  NavPage = 14,
  NavMenu = 15,
  List = 16,
  ListCell = 17,
  Tree = 18,
  Cover = 19,
  Inspector = 20,
  InspectorPane = 21,
  Split = 22,
  SplitPane = 23,
  ListItem = 24,
  // Any name outside the table; the backend resolves it through the renderer registry.
  Other = 255,
};

// Kind names indexed by their byte.
inline constexpr std::array<std::string_view, 25> kNativeKindNames = {
    "qor.container",  "qor.label",          "qor.button",    "qor.toggle",     "qor.slider",
    "qor.text_field", "qor.text_area",      "qor.picker",    "qor.divider",    "qor.scroll",
    "qor.image",      "qor.progress",       "qor.canvas",    "qor.nav",        "qor.nav_page",
    "qor.nav_menu",   "qor.list",           "qor.list_cell", "qor.tree",       "qor.cover",
    "qor.inspector",  "qor.inspector_pane", "qor.split",     "qor.split_pane", "qor.list_item",
};

// Exact, case-sensitive match of the whole name; anything else is NativeKind::Other.
NativeKind native_kind_of(std::string_view name) noexcept;

// Whether a node of this kind is measured for its height at a given width.
bool has_height_for_width(std::string_view name) noexcept;

}  // namespace qor_core
