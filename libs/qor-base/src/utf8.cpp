/*
 * Validates, encodes and repairs UTF-8 and finds character boundaries in it. Validation and repair
 * rely on the shared decoder, whose reported length moves them forward even over ill-formed bytes.
 * The boundary and counting functions look at single bytes and expect well-formed text for a
 * meaningful answer.
 */
#include "qor/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "utf8_impl.hpp"

namespace qor {

namespace {

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool utf8_valid(std::string_view bytes) noexcept {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // ASCII, most text, eight bytes at a time.
    std::uint64_t word = 0;
    if (bytes.size() - at >= sizeof word) {
      std::memcpy(&word, bytes.data() + at, sizeof word);
      // The mask picks the top bit of each byte. If one is set, the code below handles a single
      // character, and the next round tries a whole word again.
      if ((word & 0x8080808080808080U) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const detail::DecodedChar c = detail::decode_utf8(bytes, at);
    if (!c.valid) return false;
    at += c.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t code_point) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the replacement character is
  // written for them.
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
    code_point = detail::kReplacementChar;
  }
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    const char bytes[] = {static_cast<char>(0xC0 | (code_point >> 6)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else if (code_point < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (code_point >> 12)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (code_point >> 18)),
                          static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  }
}

// Each maximal ill-formed subpart becomes one U+FFFD: in the bytes 61 E2 82 62 the cut-off pair E2
// 82 yields a single one between "a" and "b".
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const detail::DecodedChar c = detail::decode_utf8(bytes, at);
    if (c.valid) {
      out.append(bytes.substr(at, c.length));
    } else {
      append_utf8(out, detail::kReplacementChar);
    }
    at += c.length;
  }
  return out;
}

// Both ends of the text are boundaries; an offset past the end is not.
bool is_char_boundary(std::string_view text, std::size_t byte) noexcept {
  if (byte == 0 || byte == text.size()) return true;
  if (byte > text.size()) return false;
  return !is_continuation(text[byte]);
}

// Counts the bytes that begin a character: "é" has two bytes and counts as 1.
std::size_t char_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (char c : text) {
    if (!is_continuation(c)) ++count;
  }
  return count;
}

// Steps back to the start of the character that the offset falls into: for "aé", 2 becomes 1.
// Offsets past the end give the size.
std::size_t floor_char_boundary(std::string_view text, std::size_t byte) noexcept {
  if (byte >= text.size()) return text.size();
  while (byte > 0 && !is_char_boundary(text, byte)) --byte;
  return byte;
}

}  // namespace qor
