#pragma once
// How the assertions write values into their failure texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/accessibility.hpp"

namespace qor_script {

// The shortest form that reads back to the same value, never with an exponent: 100 for 100.0,
// 0.5 for 0.5, 1000000000000000000000 for 1e21.
std::string number_text(double value);
// ["a", "b"], each entry quoted.
std::string text_list(const std::vector<std::string>& texts);
// Some("a") or None.
std::string optional_text(const std::optional<std::string>& text);
// "Button", or "Heading(2)" for a heading of level 2.
std::string role_name(qor_core::AccessibilityRole role, std::uint8_t heading_level);

}  // namespace qor_script
