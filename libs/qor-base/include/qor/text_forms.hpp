#pragma once

// The program's texts for floats, quoted strings, optionals and lists.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qor {

// Plain float text: the shortest digits that read back to the same value, always in fixed
// notation. 1 → "1", 0.5 → "0.5", 1e21 → "1000000000000000000000", 1e-7 → "0.0000001",
// -0 → "-0", NaN → "NaN", ±inf → "inf" / "-inf".
std::string display_f64(double v);

// Float text inside debug records: whole values end in ".0"; exponent form when v != 0 and
// |v| < 1e-4 or |v| >= 1e16. 1 → "1.0", 1e16 → "1e16", 1.5e-7 → "1.5e-7", -0 → "-0.0".
std::string debug_f64(double v);

// Quoted text: `"a\"b\\c\n"`. Escapes \t \r \n \0 \" \\ (not '); characters that do not print
// (controls, format, surrogates, private use, unassigned, line and paragraph separators, blanks
// other than U+0020) and combining marks (Grapheme_Extend) as \u{hex}, lower case. Invalid
// UTF-8 is read as U+FFFD.
std::string debug_str(std::string_view text);

// `Some("x")` or `None`.
std::string debug_opt(const std::optional<std::string>& value);
std::string debug_opt(const std::optional<std::string_view>& value);

// `["a", "b"]`; `[]` when empty.
std::string debug_list(std::span<const std::string> items);
std::string debug_list(std::span<const std::string_view> items);

}  // namespace qor
