/*
 * Writes numbers, string lists, optional strings and accessibility roles as text for failure
 * messages. Strings go through quote_text, so that an absent value, written None, differs from the
 * text "None".
 */
#include "executor/message_forms.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <string_view>

#include "executor/executor.hpp"
#include "qor/text_forms.hpp"

namespace qor_script {

std::string number_text(double value) { return qor::display_f64(value); }

std::string text_list(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  quoted.reserve(texts.size());
  for (const std::string& text : texts) quoted.push_back(quote_text(text));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", quote_text(*text)) : std::string("None");
}

std::string role_name(qor_core::AccessibilityRole role, std::uint8_t heading_level) {
  // Indexed by the role's numeric value, so the order must follow the enum. "Heading" only holds
  // its place, because that role returns before the lookup.
  constexpr std::array<std::string_view, 13> kNames = {
      "None",  "Button", "Toggle", "Slider",   "TextInput", "Heading", "Image",
      "Meter", "Group",  "Tree",   "TreeItem", "Tab",       "TabList"};
  if (role == qor_core::AccessibilityRole::Heading) {
    return fmt::format("Heading({})", heading_level);
  }
  const auto number = static_cast<std::uint8_t>(role);
  if (number < kNames.size()) return std::string(kNames[number]);
  // A number past the table still gives a readable text: 13 becomes "Role(13)".
  return fmt::format("Role({})", number);
}

}  // namespace qor_script
