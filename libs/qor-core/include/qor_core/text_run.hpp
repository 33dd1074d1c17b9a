#pragma once
// A run of text with its font, as measured without a widget.

#include <optional>
#include <string>

namespace qor_core {

struct TextFont {
  std::optional<std::string> family;
  bool italic = false;
  int weight_code = -1;  // 0..8, or -1 for the default weight
  bool operator==(const TextFont&) const = default;
};

struct TextRun {
  std::string text;
  TextFont font;
  double size_px = 13.0;
};

}  // namespace qor_core
