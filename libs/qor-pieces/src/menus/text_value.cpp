/*
 * Reduces a TextValue to its symbol byte or to an owned string; an unset closure gives an empty
 * string.
 */
#include "qor_pieces/menus/text_value.hpp"

#include "qor_reactive/scope.hpp"

namespace qor_pieces {

std::variant<std::string, std::uint8_t> resolve_text_value(const TextValue& value, bool tracked) {
  if (const auto* symbol = std::get_if<std::uint8_t>(&value)) return *symbol;
  if (const auto* closure = std::get_if<qor::SharedFn<std::string()>>(&value)) {
    if (!*closure) return std::string();
    if (tracked) return (**closure)();
    // Keeps the signals that the closure reads from becoming dependencies of the effect running
    // around this call.
    return qor_reactive::untracked([&] { return (**closure)(); });
  }
  if (const auto* borrowed = std::get_if<std::string_view>(&value)) return std::string(*borrowed);
  return std::get<std::string>(value);
}

}  // namespace qor_pieces
