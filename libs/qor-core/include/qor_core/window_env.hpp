#pragma once
// The QOR_WINDOW override of the main window's size.

#include <optional>
#include <string_view>
#include <utility>

#include "qor_core/app_description.hpp"

namespace qor_core {

// The size a "QOR_WINDOW" text asks for: "<width>x<height>" split at the first "x", each side
// trimmed of white space and read as a decimal number; both must be above 0. None otherwise.
std::optional<std::pair<double, double>> window_size_from_text(std::string_view text);

// Applies "QOR_WINDOW" (unset or not valid text: nothing) to the description's size.
void apply_window_env(AppDescription& description);

}  // namespace qor_core
