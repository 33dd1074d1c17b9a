/*
 * Checks raw capability codes and words the message for an unsupported one.
 */
#include "qor_core/capabilities.hpp"

#include <fmt/format.h>

namespace qor_core {

std::optional<Cap> cap_from_code(std::uint8_t code) noexcept {
  if (code >= kCapCount) return std::nullopt;
  return static_cast<Cap>(code);
}

// Indexes without a bounds check, so cap must be a declared value.
std::string_view cap_name(Cap cap) noexcept { return kCapNames[static_cast<std::uint8_t>(cap)]; }

std::string unsupported_capability_reason(Cap cap) {
  return fmt::format("Cap::{} is Unsupported on this toolkit", cap_name(cap));
}

}  // namespace qor_core
