#pragma once

// The accessibility record each element-tree node keeps, and how a partial record (a patch)
// merges into it.

#include <cstdint>
#include <optional>
#include <string>

namespace qor_core {

struct AccessibilityInfo {
  static constexpr std::uint8_t kNoRole = 0;
  static constexpr std::uint8_t kSelectedUnset = 2;

  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> value_text;
  std::optional<std::string> identifier;  // the element id; also the widget's name
  std::uint8_t role = kNoRole;            // role kind (5 is a heading)
  std::uint8_t heading_level = 0;
  bool hidden = false;                     // hidden from assistive technologies
  bool second_flag = false;                // merged like `hidden`; the GTK backend does not read it
  std::uint8_t selected = kSelectedUnset;  // 0 not selected, 1 selected, 2 not set

  friend bool operator==(const AccessibilityInfo&, const AccessibilityInfo&) = default;
};

// Texts the patch carries replace the record's (a patch never clears one); role and heading
// level are replaced together when the patch has a role; both flags are OR-ed in, so once set
// they stay set; the selected state is replaced when the patch sets it.
void merge_accessibility(AccessibilityInfo& record, const AccessibilityInfo& patch);

}  // namespace qor_core
