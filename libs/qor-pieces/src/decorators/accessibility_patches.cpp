#include "qor_pieces/decorators/accessibility_patches.hpp"

#include <utility>

namespace qor_pieces {

// A default record is the empty patch: no texts, no role, flags clear, selected state unset.

qor_core::AccessibilityInfo accessibility_label_patch(std::string text) {
  qor_core::AccessibilityInfo patch;
  patch.label = std::move(text);
  return patch;
}

qor_core::AccessibilityInfo accessibility_description_patch(std::string text) {
  qor_core::AccessibilityInfo patch;
  patch.description = std::move(text);
  return patch;
}

qor_core::AccessibilityInfo accessibility_value_text_patch(std::string text) {
  qor_core::AccessibilityInfo patch;
  patch.value_text = std::move(text);
  return patch;
}

}  // namespace qor_pieces
