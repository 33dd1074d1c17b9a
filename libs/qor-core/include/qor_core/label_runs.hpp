#pragma once

// Styled byte ranges of a label's text. The inline markdown parser produces them and label
// pieces may build them; the backend turns text and runs into native markup.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "qor_core/color.hpp"
#include "qor_core/font.hpp"

namespace qor_core {

// Colour of link text.
inline constexpr Rgba kLinkColor{0.0, 0.478, 1.0, 1.0};

struct TextStyle {
  Font font;           // the label's base font, copied into every run
  double scale = 1.0;  // size factor
  bool italic = false;
  bool tabular_figures = false;
  bool monospace = false;
  FontWeight weight = FontWeight::Unset;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct LabelRun {
  std::optional<Rgba> foreground;
  std::optional<Rgba> background;
  TextStyle style;
  std::optional<std::string> link;  // link target
  std::size_t start = 0;            // first byte in the plain text
  std::size_t end = 0;              // one past the last byte
  bool strike = false;
  bool underline = false;

  friend bool operator==(const LabelRun&, const LabelRun&) = default;
};

}  // namespace qor_core
