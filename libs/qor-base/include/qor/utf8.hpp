#pragma once

// UTF-8 checks for bytes that arrive from outside (files, environment, sockets, D-Bus).

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool utf8_valid(std::string_view bytes) noexcept;

// `bytes` with each maximal ill-formed subpart replaced by U+FFFD; valid input is copied as is.
std::string utf8_lossy(std::string_view bytes);

// Appends `code_point` encoded as UTF-8. A value that is no Unicode scalar value (a surrogate,
// or beyond U+10FFFF) appends U+FFFD instead, so the output is always well-formed.
void append_utf8(std::string& out, char32_t code_point);

// True when `byte` is 0, text.size(), or the start of a character. Beyond the end: false.
bool is_char_boundary(std::string_view text, std::size_t byte) noexcept;

// Number of characters (code points) in valid UTF-8; for other bytes, the number of bytes that
// do not continue a sequence.
std::size_t char_count(std::string_view text) noexcept;

// The largest character boundary <= byte; text.size() when byte is beyond the end.
std::size_t floor_char_boundary(std::string_view text, std::size_t byte) noexcept;

}  // namespace qor
