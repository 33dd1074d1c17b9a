#include "qor_core/native_kind.hpp"

namespace qor_core {

NativeKind native_kind_of(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kNativeKindNames.size(); ++i) {
    if (kNativeKindNames[i] == name) return static_cast<NativeKind>(i);
  }
  return kOtherKind;
}

bool has_height_for_width(std::string_view name) noexcept {
  const NativeKind kind = native_kind_of(name);
  switch (kind) {
    case 1:   // label
    case 2:   // button
    case 5:   // text field
    case 6:   // text area
    case 7:   // picker
    case 18:  // tree
      return true;
    default:
      return kind >= 24;  // the list item and every kind outside the table
  }
}

}  // namespace qor_core
