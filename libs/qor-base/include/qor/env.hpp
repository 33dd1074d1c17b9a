#pragma once

// Environment variables, read at the moment of the call.

#include <optional>
#include <string>
#include <string_view>

namespace qor {

// The variable's value when it is set and valid UTF-8; otherwise nullopt ("unset").
std::optional<std::string> env_text(std::string_view name);

// The variable's raw bytes when it is set.
std::optional<std::string> env_bytes(std::string_view name);

}  // namespace qor
