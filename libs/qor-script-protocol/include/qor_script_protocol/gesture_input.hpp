#pragma once
// What gesture steps turn into: modifier flags and scroll targets.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "qor/expected.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script_protocol {

struct InputModifiers {
  bool shift = false;
  bool primary = false;  // Control
  bool alt = false;

  // As one byte: shift 1, primary 2, alt 4.
  std::uint8_t bits() const noexcept {
    return static_cast<std::uint8_t>((shift ? 1 : 0) | (primary ? 2 : 0) | (alt ? 4 : 0));
  }
  friend bool operator==(const InputModifiers&, const InputModifiers&) = default;
};

// Folds modifier names (ASCII case ignored): "shift"; "ctrl", "meta", "cmd", "primary";
// "alt", "option". Other names are ignored. Never fails.
InputModifiers parse_modifiers(std::span<const std::string> names);

namespace scroll {
struct Top {
  friend bool operator==(Top, Top) = default;
};
struct Bottom {
  friend bool operator==(Bottom, Bottom) = default;
};
struct Leading {
  friend bool operator==(Leading, Leading) = default;
};
struct Trailing {
  friend bool operator==(Trailing, Trailing) = default;
};
struct Offset {
  double x = 0;
  double y = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};
struct Element {
  std::string id;
  friend bool operator==(const Element&, const Element&) = default;
};
}  // namespace scroll

using ScrollTarget = std::variant<scroll::Top, scroll::Bottom, scroll::Leading, scroll::Trailing,
                                  scroll::Offset, scroll::Element>;
static_assert(std::variant_size_v<ScrollTarget> == 6);

// The target of a "scroll_to": its edge when given (x and y ignored), else an offset when x or y
// is given (the other one 0), else none (bring the node into view). An edge other than top,
// bottom, leading or trailing (exact lower case) is refused with
// "scroll_to: unknown edge \"<edge>\" (top|bottom|leading|trailing)", the edge quoted.
qor::Expected<std::optional<ScrollTarget>> scroll_target(const step::ScrollTo& step);

}  // namespace qor_script_protocol
