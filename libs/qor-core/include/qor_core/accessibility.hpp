#pragma once

// The accessibility record each element-tree node keeps, and how a partial record (a patch)
// merges into it.

#include <cstdint>
#include <optional>
#include <string>

namespace qor_core {

// What an element is to assistive technologies; a heading carries its level beside the role.
enum class AccessibilityRole : std::uint8_t {
  None = 0,
  Button = 1,
  Toggle = 2,
  Slider = 3,
  TextInput = 4,
  Heading = 5,
  Image = 6,
  Meter = 7,
  Group = 8,
  Tree = 9,
  TreeItem = 10,
  Tab = 11,
  TabList = 12,
};

// An element's selected state as assistive technologies read it; Unset leaves the platform's.
enum class SelectedState : std::uint8_t { NotSelected = 0, Selected = 1, Unset = 2 };

struct AccessibilityInfo {
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> value_text;
  std::optional<std::string> identifier;  // the element id; also the widget's name
  AccessibilityRole role = AccessibilityRole::None;
  std::uint8_t heading_level = 0;
  bool hidden = false;                     // hidden from assistive technologies
  bool second_flag = false;                // merged like `hidden`; the GTK backend does not read it
  SelectedState selected = SelectedState::Unset;

  friend bool operator==(const AccessibilityInfo&, const AccessibilityInfo&) = default;
};

// Texts the patch carries replace the record's (a patch never clears one); role and heading
// level are replaced together when the patch has a role; both flags are OR-ed in, so once set
// they stay set; the selected state is replaced when the patch sets it.
void merge_accessibility(AccessibilityInfo& record, const AccessibilityInfo& patch);

}  // namespace qor_core
