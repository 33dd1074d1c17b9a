#pragma once
// The texts the about window is given, taken from the About information.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_piece_settings/settings_records.hpp"

namespace qor_piece_settings::detail {

// One name a line, white space trimmed, empty lines dropped.
std::vector<std::string> acknowledgement_names(std::string_view text);

// The version (the About record's, else the main window's), with a non-empty build in
// parentheses after it; none without a version.
std::optional<std::string> about_version_text(const AboutInfo& about);

}  // namespace qor_piece_settings::detail
