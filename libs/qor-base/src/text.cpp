/*
 * Trims, collapses, compares, lower-cases, splits and clips UTF-8 text. The white-space functions
 * walk the text one decoded character at a time and treat ill-formed bytes as visible content, so
 * they are kept as they are. The ASCII helpers work on single bytes; full lower-casing goes
 * through ICU and repairs ill-formed input first. Results are new strings, so none of them refers
 * to the input.
 */
#include "qor/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

#include "qor/panic.hpp"
#include "qor/utf8.hpp"
#include "utf8_impl.hpp"

namespace qor {

namespace {

// Covers Unicode white space, including the no-break spaces. The zero-width space U+200B is not
// among it.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Byte range [start, end) of `text` without leading and trailing white space; empty (0, 0)
// when the text is nothing but white space.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// One forward pass: start is fixed at the first content character and end moves behind each later
// one. "  ab " gives [2, 4).
Span content_span(std::string_view text) {
  Span span;
  bool seen_content = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const detail::DecodedChar c = detail::decode_utf8(text, at);
    if (!c.valid || !is_white_space(c.code_point)) {
      if (!seen_content) span.start = at;
      seen_content = true;
      span.end = at + c.length;
    }
    at += c.length;
  }
  return span;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

}  // namespace

std::string trim_ws(std::string_view text) {
  const Span span = content_span(text);
  return std::string(text.substr(span.start, span.end - span.start));
}

std::string trim_start_ws(std::string_view text) {
  const Span span = content_span(text);
  // The span is (0, 0) here, so without this check the substr below would return the whole blank
  // text.
  if (span.start == span.end) return {};  // only white space
  return std::string(text.substr(span.start));
}

std::string trim_end_ws(std::string_view text) {
  return std::string(text.substr(0, content_span(text).end));
}

// Each inner run of white space becomes one space, and runs at either end vanish: " a \t b " gives
// "a b".
std::string collapse_ws(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank_pending = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const detail::DecodedChar c = detail::decode_utf8(text, at);
    if (c.valid && is_white_space(c.code_point)) {
      // While nothing has been written the run is a leading one and leaves no space behind.
      blank_pending = !out.empty();
    } else {
      // The space is written when the next content arrives, so a trailing run never gets one.
      if (blank_pending) out += ' ';
      blank_pending = false;
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  return out;
}

namespace {

// Characters drawn as an empty cell, though no property of theirs says so: a text of them looks
// blank.
bool draws_blank(char32_t c) {
  return c == 0x2800      // braille pattern blank
         || c == 0x3164   // hangul filler
         || c == 0xFFA0   // halfwidth hangul filler
         || c == 0x115F   // hangul choseong filler
         || c == 0x1160   // hangul jungseong filler
         || c == 0x1D159; // musical symbol null notehead
}

// Whether `c` shows nothing of its own: a combining mark shows only on a base that shows, and an
// unassigned code point has no glyph to show.
bool unseen_alone(char32_t c) {
  if (is_white_space(c) || draws_blank(c)) return true;
  const auto code = static_cast<UChar32>(c);
  switch (u_charType(code)) {
    case U_CONTROL_CHAR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_UNASSIGNED:
      return true;
    default:
      // Format characters are decided here and not in the list above, because some of them, such
      // as U+0600, are visible.
      return u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
  }
}

}  // namespace

// True for an empty text. Ill-formed bytes count as something shown.
bool shows_nothing(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const detail::DecodedChar c = detail::decode_utf8(text, at);
    if (!c.valid || !unseen_alone(c.code_point)) return false;
    at += c.length;
  }
  return true;
}

// Folds A to Z alone; other bytes, those of "É" and "é" included, must match exactly.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

// Lower-cases by the full Unicode rules, where one character may become several and the byte
// length may change.
std::string to_lower(std::string_view text) {
  const std::string source = utf8_valid(text) ? std::string(text) : utf8_lossy(text);
  if (source.empty()) return source;
  UErrorCode status = U_ZERO_ERROR;
  // "" is ICU's root locale: no language-specific rules, Final_Sigma still applies.
  const std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) panic("to_lower: ICU case map unavailable: {}", u_errorName(status));
  std::string out(source.size(), '\0');
  // The first try assumes the length stays the same. "İ" grows from 2 bytes to 3, so ICU reports
  // an overflow with the needed length and the second try uses it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions return at once when handed a failed status, so the overflow must be cleared
    // before the retry.
    status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), source.data(),
                             static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) panic("to_lower: ICU lower-casing failed: {}", u_errorName(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  panic("to_lower: ICU lower-casing did not fit its own length");
}

// A final newline opens no further line, and one '\r' before the line end is dropped: "a\r\nb\n"
// gives "a" and "b". An empty text gives no lines.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return out;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  // An empty separator would be found at 0 each time without shortening the text, and the loop
  // would not end.
  if (separator.empty()) panic("split: the separator is empty");
  std::vector<std::string> out;
  while (true) {
    const std::size_t found = text.find(separator);
    out.emplace_back(text.substr(0, found));
    if (found == std::string_view::npos) break;
    text.remove_prefix(found + separator.size());
  }
  return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
  return split(text, std::string_view(&separator, 1));
}

// The limit applies to the kept text; the ellipsis adds 3 bytes on top. "héllo" cut at 2 would
// split the "é", so it becomes "h…".
std::string clip_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::string out(text.substr(0, floor_char_boundary(text, max_bytes)));
  out += "…";
  return out;
}

}  // namespace qor
