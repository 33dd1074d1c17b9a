#include "qor/env.hpp"

#include <cstdlib>

#include "qor/utf8.hpp"

namespace qor {

std::optional<std::string> env_bytes(std::string_view name) {
  // A name with "=" or NUL can never be set; getenv would read a different name.
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string terminated(name);
  const char* value = std::getenv(terminated.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_text(std::string_view name) {
  std::optional<std::string> value = env_bytes(name);
  if (value && !utf8_valid(*value)) return std::nullopt;
  return value;
}

}  // namespace qor
