#include "executor/message_forms.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <string_view>

#include "executor/executor.hpp"

namespace qor_script {

std::string number_text(double value) { return fmt::format("{}", value); }

std::string text_list(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  quoted.reserve(texts.size());
  for (const std::string& text : texts) quoted.push_back(quote_text(text));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", quote_text(*text)) : std::string("None");
}

std::string role_name(std::uint8_t role, std::uint8_t heading_level) {
  constexpr std::array<std::string_view, 13> kNames = {
      "None",  "Button", "Toggle", "Slider",   "TextInput", "Heading", "Image",
      "Meter", "Group",  "Tree",   "TreeItem", "Tab",       "TabList"};
  constexpr std::uint8_t kHeading = 5;
  if (role == kHeading) return fmt::format("Heading({})", heading_level);
  if (role < kNames.size()) return std::string(kNames[role]);
  return fmt::format("Role({})", role);
}

}  // namespace qor_script
