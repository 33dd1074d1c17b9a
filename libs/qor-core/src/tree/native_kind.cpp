#include "qor_core/native_kind.hpp"

namespace qor_core {

NativeKind native_kind_of(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kNativeKindNames.size(); ++i) {
    if (kNativeKindNames[i] == name) return static_cast<NativeKind>(i);
  }
  return NativeKind::Other;
}

bool has_height_for_width(std::string_view name) noexcept {
  switch (native_kind_of(name)) {
    case NativeKind::Label:
    case NativeKind::Button:
    case NativeKind::TextField:
    case NativeKind::TextArea:
    case NativeKind::Picker:
    case NativeKind::Tree:
    case NativeKind::ListItem:
    case NativeKind::Other:
      return true;
    default:
      return false;
  }
}

}  // namespace qor_core
