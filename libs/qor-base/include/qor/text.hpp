#pragma once

// Text operations with the program's rules: Unicode white space, ASCII-only case folding where
// asked, ICU lower-casing, line splitting.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// `text` without leading and/or trailing Unicode White_Space (U+0009–000D, 0020, 0085, 00A0,
// 1680, 2000–200A, 2028, 2029, 202F, 205F, 3000).
std::string trim_ws(std::string_view text);
std::string trim_start_ws(std::string_view text);
std::string trim_end_ws(std::string_view text);

// `text` with each run of that white space made one blank and none left at either end.
std::string collapse_ws(std::string_view text);

// Whether `text` shows nothing: that white space, controls, default-ignorables (U+200B, U+FEFF …),
// marks with no base, unassigned code points, characters drawn blank (U+2800, the hangul fillers).
// The empty text is true; a byte that is not UTF-8 counts as seen.
bool shows_nothing(std::string_view text);

// Equal when they differ only in the case of ASCII letters.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;

// ASCII letters lower-cased; every other byte kept.
std::string ascii_lower(std::string_view text);

// Full Unicode lower-casing in the root locale (final sigma included). Invalid UTF-8 is read as
// U+FFFD.
std::string to_lower(std::string_view text);

// Lines split at "\n", one trailing "\r" removed from each; a final "\n" starts no empty line.
// "" gives no lines.
std::vector<std::string> lines(std::string_view text);

// Pieces between occurrences of `separator`, empty pieces kept: "a,,b" → "a", "", "b"; "" → one
// empty piece. An empty separator is a programming error.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::vector<std::string> split(std::string_view text, char separator);

// `text` cut to its first `max_bytes` bytes at a character boundary, then "…"; text no longer
// than `max_bytes` comes back whole. Messages quote outside values through it, so a huge value
// never makes a huge message.
std::string clip_text(std::string_view text, std::size_t max_bytes);

}  // namespace qor
