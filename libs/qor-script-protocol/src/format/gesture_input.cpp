/*
 * Resolves the loosely typed members of gesture steps: modifier names become flags, and the
 * optionals of a scroll step become one target, none or a refusal.
 */
#include "qor_script_protocol/gesture_input.hpp"

#include <fmt/format.h>

#include "qor/text.hpp"
#include "qor/text_forms.hpp"

namespace qor_script_protocol {

InputModifiers parse_modifiers(std::span<const std::string> names) {
  InputModifiers modifiers;
  for (const std::string& name : names) {
    // Lowering a copy leaves the step's own text unchanged.
    const std::string lower = qor::ascii_lower(name);
    if (lower == "shift") {
      modifiers.shift = true;
    } else if (lower == "ctrl" || lower == "meta" || lower == "cmd" || lower == "primary") {
      modifiers.primary = true;
    } else if (lower == "alt" || lower == "option") {
      modifiers.alt = true;
    }
  }
  return modifiers;
}

qor::Expected<std::optional<ScrollTarget>> scroll_target(const step::ScrollTo& step) {
  using Result = qor::Expected<std::optional<ScrollTarget>>;
  // Tested first, so a bad edge is refused even when x or y is given.
  if (step.edge) {
    const std::string& edge = *step.edge;
    if (edge == "top") return std::optional<ScrollTarget>(scroll::Top{});
    if (edge == "bottom") return std::optional<ScrollTarget>(scroll::Bottom{});
    if (edge == "leading") return std::optional<ScrollTarget>(scroll::Leading{});
    if (edge == "trailing") return std::optional<ScrollTarget>(scroll::Trailing{});
    // debug_str quotes the edge, which keeps an empty text visible in the message.
    return Result::failure(fmt::format("scroll_to: unknown edge {} (top|bottom|leading|trailing)",
                                       qor::debug_str(edge)));
  }
  if (step.x || step.y) {
    return std::optional<ScrollTarget>(scroll::Offset{step.x.value_or(0), step.y.value_or(0)});
  }
  // An empty optional inside a successful result: no target is not a failure.
  return std::optional<ScrollTarget>();
}

}  // namespace qor_script_protocol
