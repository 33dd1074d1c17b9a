#pragma once
// Accessibility patches that change one text of a node's record and nothing else: every other
// text absent (kept), role, heading level and flags 0 (kept), selected state unset (kept). The
// accessibility wrap sends them when one of its reactive texts changes.

#include <string>

#include "qor_core/accessibility.hpp"

namespace qor_pieces {

qor_core::AccessibilityInfo accessibility_label_patch(std::string text);
qor_core::AccessibilityInfo accessibility_description_patch(std::string text);
qor_core::AccessibilityInfo accessibility_value_text_patch(std::string text);

}  // namespace qor_pieces
