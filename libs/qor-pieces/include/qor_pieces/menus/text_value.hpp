#pragma once
// The texts list rows show for their titles and accessories: a built-in symbol, a closure, a
// borrowed static text or an owned text, resolved to an owned text (or the symbol's byte).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qor/function.hpp"

namespace qor_pieces {

using TextValue =
    std::variant<std::uint8_t, qor::SharedFn<std::string()>, std::string_view, std::string>;

// A closure is called tracked when `tracked` is set, untracked otherwise; a symbol passes its
// byte through with no text.
std::variant<std::string, std::uint8_t> resolve_text_value(const TextValue& value, bool tracked);

}  // namespace qor_pieces
