#pragma once
// Props and update records of the list, tree view and list item kinds, as the pieces fill them
// and the backend reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qor_core/color.hpp"

namespace qor_core {

// A row height: fixed (tag 0) with its value, or automatic (tag 1).
struct RowHeightSpec {
  std::uint64_t tag = 1;
  double value = 0.0;
  bool fixed() const noexcept { return tag == 0; }
  friend bool operator==(const RowHeightSpec&, const RowHeightSpec&) = default;
};

// Lines between a list's rows: asked off, asked on, or left to the list (drawn as off).
enum class ListSeparators : std::uint8_t { Off = 0, On = 1, Unset = 2 };

// The props of a "qor.list" node.
struct ListProps {
  RowHeightSpec row_height;
  std::string delete_label;
  bool activatable = false;
  bool selectable = false;
  bool pass_flag = false;
  bool reorderable = false;
  bool deletable = false;
  bool has_row_actions = false;
  bool mode = false;
  bool sectioned = false;       // the list pins its current section's header
  ListSeparators separators = ListSeparators::Unset;
  friend bool operator==(const ListProps&, const ListProps&) = default;
};

// The props of a "qor.tree" node.
struct TreeProps {
  RowHeightSpec row_height;
  RowHeightSpec indent;
  std::uint8_t sections = 0;
  std::uint8_t selectable = 0;
  std::uint8_t flat_sections = 0;
  std::uint8_t movable = 0;
};

// A list item's icon: a built-in symbol code, or the name of an image or theme icon.
using ListItemIcon = std::variant<std::uint8_t, std::string>;

// The space around a list item's content, in points. A native row turns each into whole pixels,
// and one that is not a finite number above zero into none.
struct ListItemInsets {
  double top = 8.0;
  double leading = 0.0;
  double bottom = 8.0;
  double trailing = 0.0;
  friend bool operator==(const ListItemInsets&, const ListItemInsets&) = default;
};

// A list item's trailing part given as one option: a text (shown as the detail) or a check-mark
// flag. A text and a flag never compare equal.
using ListItemAccessory = std::variant<std::string, bool>;

// The props of a "qor.list_item" node. Absent subtitle and detail are empty texts.
struct ListItemProps {
  std::uint64_t has_tint = 0;
  Rgba tint;
  std::string title;
  std::string subtitle;
  std::string detail;
  std::optional<ListItemIcon> icon;
  bool check_mark = false;
  ListItemInsets insets;
};

// One changed option of a list item.
struct ListItemUpdate {
  struct TintColor {
    Rgba color;
  };
  struct Title {
    std::string text;
  };
  struct Subtitle {
    std::string text;
  };
  struct Detail {
    std::string text;
  };
  struct Icon {
    std::optional<ListItemIcon> icon;
  };
  struct CheckMark {
    bool checked = false;
  };
  // The trailing part: a text replaces the detail and clears the check mark; a flag clears the
  // detail and sets the check mark.
  struct Accessory {
    ListItemAccessory accessory;
  };
  struct Insets {
    ListItemInsets insets;
  };
  std::variant<TintColor, Title, Subtitle, Detail, Icon, CheckMark, Accessory, Insets> change;
};

}  // namespace qor_core
