/*
 * Builds compact JSON text by appending each token to one output string as the calls arrive, with
 * no tree in between. Commas come from two pieces of state: a stack with one "still empty" flag
 * per open container, and a flag set between a key and its value. Each value or key consults that
 * state once before it writes. Callers must pair every begin with its end and follow each key with
 * one value. A whole nlohmann tree is written by walking it through these same calls.
 */
#include "qor/json_writer.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "qor/utf8.hpp"

namespace qor {
namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
// count as control characters.
bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  // Most text needs no escape at all: copy the runs between escapes in one piece each.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!needs_escape(c)) continue;
    out.append(text.substr(run, i - run));
    // The next run starts after the escaped character. For a"b, the quote at index 1 flushes a,
    // sets run to 2, and the final append adds b.
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    }
  }
  // If the last character was escaped, run equals text.size(), for which substr gives an empty
  // view instead of throwing.
  out.append(text.substr(run));
  out.push_back('"');
}

// Whether `text` goes between the quotes as it is: printable ASCII with no quote or backslash,
// as most keys and names are.
bool plain(std::string_view text) noexcept {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run out
  // of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

// Gives the shortest digits that read back as the same double. The value must be finite, which
// number() checks before calling.
std::string json_f64(double value) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Zero needs its own test because it lies below the lower bound; negative zero comes out as
  // -0.0.
  if (magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Keeps whole numbers recognisable as floating point: 3 becomes 3.0.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // Scientific form without "+" and leading zeros in the exponent: 1e16, 1.5e-7.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string out(text.substr(0, e));
  out.push_back('e');
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && exponent.front() == '-') {
    out.push_back('-');
    exponent.remove_prefix(1);
  } else if (!exponent.empty() && exponent.front() == '+') {
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out.append(exponent);
  return out;
}

// Answers whether a comma is needed and updates the state in doing so, so call it exactly once per
// key or value. In [1,2], the 1 finds the flag true and clears it; the 2 finds it false and gets
// the comma. A value after a key leaves the container's flag alone, since the key has already used
// it.
bool JsonWriter::separator_due() {
  if (after_key_) {
    after_key_ = false;
    return false;
  }
  if (first_.empty()) return false;
  const bool due = !first_.back();
  first_.back() = false;
  return due;
}

void JsonWriter::before_value() {
  if (separator_due()) out_.push_back(',');
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  append_integer(out_, value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
}

void JsonWriter::number(double value) {
  before_value();
  out_ += std::isfinite(value) ? json_f64(value) : std::string("null");
}

void JsonWriter::string(std::string_view value) { write_string(value, false); }

void JsonWriter::write_string(std::string_view value, bool as_key) {
  constexpr std::size_t kShort = 60;
  if (value.size() <= kShort && plain(value)) {
    // Separator, quotes and colon in one append: a list of many records is mostly these.
    std::array<char, kShort + 4> text;
    char* to = text.data();
    if (separator_due()) *to++ = ',';
    *to++ = '"';
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!value.empty()) std::memcpy(to, value.data(), value.size());
    to += value.size();
    *to++ = '"';
    if (as_key) *to++ = ':';
    out_.append(text.data(), static_cast<std::size_t>(to - text.data()));
    return;
  }
  before_value();
  if (utf8_valid(value)) {
    append_escaped(out_, value);
  } else {
    // Invalid UTF-8 is converted first, so bad bytes do not reach the output.
    append_escaped(out_, utf8_lossy(value));
  }
  if (as_key) out_.push_back(':');
}

void JsonWriter::begin_object() {
  // Must run before the push: the new object is an element of its parent, whose flag is still on
  // top.
  before_value();
  out_.push_back('{');
  first_.push_back(true);
}

void JsonWriter::key(std::string_view name) {
  write_string(name, true);
  // Set after the name is written; earlier, write_string would consume the flag and drop the comma
  // before this key.
  after_key_ = true;
}

void JsonWriter::end_object() {
  out_.push_back('}');
  // Needs a matching begin, as popping an empty stack is undefined.
  first_.pop_back();
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::end_array() {
  out_.push_back(']');
  first_.pop_back();
}

// Recurses once per nesting level, so stack use grows with the depth of the tree.
void JsonWriter::value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      null();
      return;
    case Type::boolean:
      boolean(value.get<bool>());
      return;
    case Type::number_integer:
      integer(value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      unsigned_integer(value.get<std::uint64_t>());
      return;
    case Type::number_float:
      number(value.get<double>());
      return;
    case Type::string:
      string(value.get_ref<const std::string&>());
      return;
    case Type::binary:
      // Not produced by our readers; written as the array of its bytes.
      begin_array();
      for (std::uint8_t b : value.get_binary()) unsigned_integer(b);
      end_array();
      return;
    case Type::array:
      begin_array();
      for (const nlohmann::json& element : value) this->value(element);
      end_array();
      return;
    case Type::object:
      // nlohmann's default object is a std::map, so items() walks the names in byte order.
      begin_object();
      for (const auto& [name, member] : value.items()) {
        key(name);
        this->value(member);
      }
      end_object();
      return;
  }
}

}  // namespace qor
