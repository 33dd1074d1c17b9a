#pragma once
// Size class names as steps give them and as failure texts write them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor_core/size_class.hpp"

namespace qor_script {

// "compact" 0, "medium" 1, "expanded" 2, "large" 3, "extra-large" 4; byte for byte.
std::optional<std::uint8_t> parse_size_class(std::string_view text);
// "compact" 0, "medium" 1, "expanded" 2.
std::optional<std::uint8_t> parse_height_class(std::string_view text);
// The width class a window of `width` logical pixels has.
std::uint8_t width_class_of(double width);
// "Compact", "Medium", "Expanded", "Large", "ExtraLarge".
std::string size_class_name(std::uint8_t width_class);
// None, or Some(SizeClass { width: W, height: H }).
std::string optional_size_classes(const std::optional<qor_core::SizeClass>& classes);

}  // namespace qor_script
