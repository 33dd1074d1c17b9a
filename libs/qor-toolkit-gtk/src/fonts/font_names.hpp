#pragma once

// The family and PostScript names of a font file, read from its sfnt "name" table. Pure: the
// bytes come from files the application ships, so every offset is checked before it is read.

#include <optional>
#include <span>
#include <string>

namespace qor_toolkit_gtk {

struct FontNames {
  std::string family;  // never empty
  std::optional<std::string> postscript_name;
  bool operator==(const FontNames&) const = default;
};

// The names of a TrueType/OpenType font, or of the first font of a "ttcf" collection. The
// typographic family (name ID 16) wins over the family (ID 1); among records of one ID, Windows
// US English beats other Windows languages, which beat Unicode, which beats Macintosh Roman.
// Malformed data gives nullopt.
std::optional<FontNames> read_font_names(std::span<const unsigned char> data);

}  // namespace qor_toolkit_gtk
