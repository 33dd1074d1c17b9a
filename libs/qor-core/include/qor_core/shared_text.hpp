#pragma once

// A text handed on by several holders without copying (list item texts, symbol markup).

#include <memory>
#include <string>

namespace qor_core {

using SharedText = std::shared_ptr<const std::string>;

// Takes the string over; its bytes are moved, not copied.
inline SharedText shared_text_from_string(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

}  // namespace qor_core
