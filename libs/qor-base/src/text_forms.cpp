/*
 * Writes doubles, strings, optionals and lists in display and debug forms. The float functions
 * handle non-finite values first and then use the shortest digits that read back as the same
 * double. Optionals and lists pass their strings through debug_str, so quoting and escaping are
 * the same in each.
 */
#include "qor/text_forms.hpp"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "qor/utf8.hpp"
#include "utf8_impl.hpp"

namespace qor {

namespace {

// Enough for the longest shortest form: the negative smallest subnormal in fixed notation
// takes 327 bytes.
constexpr std::size_t kFloatBuffer = 400;

// Without a precision, std::to_chars writes the shortest text that reads back exactly.
std::string to_chars_text(double v, std::chars_format format) {
  std::array<char, kFloatBuffer> buffer{};
  const std::to_chars_result result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, format);
  return std::string(buffer.data(), result.ptr);
}

// Non-finite values are written the same way by both float forms.
std::optional<std::string> non_finite_text(double v) {
  if (std::isnan(v)) return std::string("NaN");
  if (std::isinf(v)) return std::string(v < 0 ? "-inf" : "inf");
  return std::nullopt;
}

// "1.5e-07" / "1e+16" as "1.5e-7" / "1e16".
std::string tidy_exponent(std::string text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string out = text.substr(0, e + 1);
  std::size_t at = e + 1;
  // The minus sign is kept and the plus sign dropped; after that, leading zeros go, but the last
  // digit stays.
  if (text[at] == '-') out.push_back('-');
  if (text[at] == '+' || text[at] == '-') ++at;
  while (at + 1 < text.size() && text[at] == '0') ++at;
  out.append(text, at, std::string::npos);
  return out;
}

// Picks characters that would be invisible or ambiguous in quoted text. The plain space is let
// through first because its category, U_SPACE_SEPARATOR, is escaped below.
bool needs_escape(char32_t c) {
  if (c == U' ') return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      break;
  }
  // A character that extends the one before it would merge with its neighbour or the opening
  // quote.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
}

template <class Items>
std::string list_text(const Items& items) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += debug_str(item);
  }
  out += ']';
  return out;
}

}  // namespace

// Never uses an exponent, and whole numbers get no point: 1.0 gives "1" and 1e16 gives
// "10000000000000000".
std::string display_f64(double v) {
  if (auto text = non_finite_text(v)) return *text;
  return to_chars_text(v, std::chars_format::fixed);
}

std::string debug_f64(double v) {
  if (auto text = non_finite_text(v)) return *text;
  const double magnitude = std::fabs(v);
  // Zero is excluded because its magnitude is below 1e-4 and it would otherwise be written with an
  // exponent. 1e16 gives "1e16" and 0.00001 gives "1e-5".
  if (v != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    return tidy_exponent(to_chars_text(v, std::chars_format::scientific));
  }
  std::string text = to_chars_text(v, std::chars_format::fixed);
  // Marks the value as a float: 3.0 gives "3.0", not "3".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string debug_str(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const detail::DecodedChar c = detail::decode_utf8(text, at);
    // Advanced before the switch, since its cases continue the loop directly. Ill-formed bytes
    // arrive as the replacement character and are written as that.
    at += c.length;
    switch (c.code_point) {
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (needs_escape(c.code_point)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c.code_point));
    } else {
      append_utf8(out, c.code_point);
    }
  }
  out.push_back('"');
  return out;
}

// Quotes the content, so an absent value and the text "None" stay distinct: None against
// Some("None").
std::string debug_opt(const std::optional<std::string>& value) {
  return value ? "Some(" + debug_str(*value) + ")" : std::string("None");
}

std::string debug_opt(const std::optional<std::string_view>& value) {
  return value ? "Some(" + debug_str(*value) + ")" : std::string("None");
}

std::string debug_list(std::span<const std::string> items) { return list_text(items); }

std::string debug_list(std::span<const std::string_view> items) { return list_text(items); }

}  // namespace qor
