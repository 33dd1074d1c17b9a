#include "qor/json_reader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "qor/parse.hpp"
#include "qor/text_forms.hpp"
#include "qor/utf8.hpp"

namespace qor {
namespace {

template <class T>
JsonResult<T> fail(JsonError error) {
  return JsonResult<T>::failure(std::move(error));
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string JsonError::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

JsonReader::JsonReader(std::string_view text) noexcept : text_(text) {}

JsonReader::JsonReader(std::string_view text, JsonPosition origin, bool with_positions) noexcept
    : text_(text),
      line_(origin.line),
      line_start_(-static_cast<std::ptrdiff_t>(origin.column) + 1),
      with_positions_(with_positions) {}

JsonReader JsonReader::reread(const JsonRaw& raw) const noexcept {
  return JsonReader(raw.text, raw.origin, with_positions_);
}

void JsonReader::advance() noexcept {
  if (text_[pos_] == '\n') {
    ++line_;
    line_start_ = static_cast<std::ptrdiff_t>(pos_) + 1;
  }
  ++pos_;
}

void JsonReader::skip_blanks() noexcept {
  while (!at_end() && is_blank(byte())) advance();
}

JsonPosition JsonReader::position() noexcept {
  skip_blanks();
  return JsonPosition{
      line_, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) - line_start_ + 1)};
}

JsonError JsonReader::error_now(std::string message) const {
  return error_at(JsonPosition{line_, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) -
                                                               line_start_ + 1)},
                  std::move(message));
}

JsonError JsonReader::error_here(std::string message) noexcept {
  return error_at(position(), std::move(message));
}

JsonError JsonReader::error_at(JsonPosition where, std::string message) const {
  JsonError error{std::move(message), std::nullopt};
  if (with_positions_) error.position = where;
  return error;
}

JsonResult<JsonKind> JsonReader::peek() {
  skip_blanks();
  if (at_end()) return fail<JsonKind>(error_here("EOF while parsing a value"));
  switch (byte()) {
    case 'n':
      return JsonKind::Null;
    case 't':
    case 'f':
      return JsonKind::Bool;
    case '"':
      return JsonKind::String;
    case '[':
      return JsonKind::Array;
    case '{':
      return JsonKind::Object;
    default:
      if (byte() == '-' || is_digit(byte())) return JsonKind::Number;
      return fail<JsonKind>(error_here("expected value"));
  }
}

JsonResult<Unit> JsonReader::expect_word(std::string_view word) {
  for (char c : word) {
    if (at_end()) return fail<Unit>(error_now("EOF while parsing a value"));
    if (byte() != c) return fail<Unit>(error_now("expected ident"));
    advance();
  }
  return Unit{};
}

JsonResult<JsonReader::Number> JsonReader::parse_number() {
  const std::size_t start = pos_;
  bool negative = false;
  bool integral = true;
  if (byte() == '-') {
    negative = true;
    advance();
  }
  if (at_end()) return fail<Number>(error_now("EOF while parsing a value"));
  if (byte() == '0') {
    advance();
    if (!at_end() && is_digit(byte())) return fail<Number>(error_now("invalid number"));
  } else if (is_digit(byte())) {
    while (!at_end() && is_digit(byte())) advance();
  } else {
    return fail<Number>(error_now("invalid number"));
  }
  if (!at_end() && byte() == '.') {
    integral = false;
    advance();
    if (at_end()) return fail<Number>(error_now("EOF while parsing a value"));
    if (!is_digit(byte())) return fail<Number>(error_now("invalid number"));
    while (!at_end() && is_digit(byte())) advance();
  }
  if (!at_end() && (byte() == 'e' || byte() == 'E')) {
    integral = false;
    advance();
    if (!at_end() && (byte() == '+' || byte() == '-')) advance();
    if (at_end()) return fail<Number>(error_now("EOF while parsing a value"));
    if (!is_digit(byte())) return fail<Number>(error_now("invalid number"));
    while (!at_end() && is_digit(byte())) advance();
  }
  const std::string_view digits = text_.substr(start, pos_ - start);
  Number n;
  if (integral) {
    const std::optional<std::uint64_t> magnitude =
        parse_int<std::uint64_t>(negative ? digits.substr(1) : digits);
    if (magnitude && !negative) {
      n.form = Number::Form::Unsigned;
      n.u = *magnitude;
      return n;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude && negative && *magnitude <= kMinMagnitude) {
      n.form = *magnitude == 0 ? Number::Form::Unsigned : Number::Form::Negative;
      n.u = 0;
      n.i = static_cast<std::int64_t>(std::uint64_t{0} - *magnitude);
      return n;
    }
  }
  // Fractions, exponents and integers beyond 64 bits are floats.
  const std::optional<double> value = parse_f64(digits);
  if (!value || std::isinf(*value)) {
    return fail<Number>(error_now("number out of range"));
  }
  n.form = Number::Form::Float;
  n.f = *value;
  return n;
}

JsonResult<std::string> JsonReader::parse_string() {
  advance();  // the opening quote
  std::string out;
  std::size_t run = pos_;
  const auto flush_run = [&]() -> bool {
    const std::string_view raw = text_.substr(run, pos_ - run);
    if (!utf8_valid(raw)) return false;
    out.append(raw);
    return true;
  };
  while (true) {
    if (at_end()) return fail<std::string>(error_now("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(byte());
    if (c == '"') {
      if (!flush_run()) return fail<std::string>(error_now("invalid unicode code point"));
      advance();
      return out;
    }
    if (c < 0x20) {
      return fail<std::string>(
          error_now("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      advance();
      continue;
    }
    if (!flush_run()) return fail<std::string>(error_now("invalid unicode code point"));
    advance();
    if (at_end()) return fail<std::string>(error_now("EOF while parsing a string"));
    const char escape = byte();
    advance();
    switch (escape) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        const auto read_hex = [&]() -> std::optional<std::uint32_t> {
          std::uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            if (at_end()) return std::nullopt;
            const int h = hex_value(byte());
            if (h < 0) return std::nullopt;
            v = v * 16 + static_cast<std::uint32_t>(h);
            advance();
          }
          return v;
        };
        std::optional<std::uint32_t> cp = read_hex();
        if (!cp) {
          if (at_end()) return fail<std::string>(error_now("EOF while parsing a string"));
          return fail<std::string>(error_now("invalid escape"));
        }
        if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
          return fail<std::string>(error_now("lone trailing surrogate in hex escape"));
        }
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") {
            return fail<std::string>(error_now("lone leading surrogate in hex escape"));
          }
          advance();
          advance();
          const std::optional<std::uint32_t> low = read_hex();
          if (!low) {
            if (at_end()) return fail<std::string>(error_now("EOF while parsing a string"));
            return fail<std::string>(error_now("invalid escape"));
          }
          if (*low < 0xDC00 || *low > 0xDFFF) {
            return fail<std::string>(error_now("lone leading surrogate in hex escape"));
          }
          *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, *cp);
        break;
      }
      default:
        return fail<std::string>(error_at(
            JsonPosition{line_,
                         static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) - line_start_)},
            "invalid escape"));
    }
    run = pos_;
  }
}

std::string JsonReader::describe(const Number& n) const {
  switch (n.form) {
    case Number::Form::Unsigned:
      return fmt::format("integer `{}`", n.u);
    case Number::Form::Negative:
      return fmt::format("integer `{}`", n.i);
    case Number::Form::Float:
      break;
  }
  return fmt::format("floating point `{}`", debug_f64(n.f));
}

JsonError JsonReader::invalid_type(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return kind.error();
  const JsonPosition at = position();
  std::string found;
  switch (kind.value()) {
    case JsonKind::Null: {
      const JsonResult<Unit> word = expect_word("null");
      if (!word.ok()) return word.error();
      found = "null";
      break;
    }
    case JsonKind::Bool: {
      const bool value = byte() == 't';
      const JsonResult<Unit> word = expect_word(value ? "true" : "false");
      if (!word.ok()) return word.error();
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case JsonKind::Number: {
      const JsonResult<Number> n = parse_number();
      if (!n.ok()) return n.error();
      found = describe(n.value());
      break;
    }
    case JsonKind::String: {
      const JsonResult<std::string> s = parse_string();
      if (!s.ok()) return s.error();
      found = "string " + debug_str(s.value());
      break;
    }
    case JsonKind::Array:
      found = "sequence";
      break;
    case JsonKind::Object:
      found = "map";
      break;
  }
  return error_at(at, fmt::format("invalid type: {}, expected {}", found, expected));
}

JsonResult<bool> JsonReader::read_bool(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<bool>(kind.error());
  if (kind.value() != JsonKind::Bool) return fail<bool>(invalid_type(expected));
  const bool value = byte() == 't';
  const JsonResult<Unit> word = expect_word(value ? "true" : "false");
  if (!word.ok()) return fail<bool>(word.error());
  return value;
}

JsonResult<Unit> JsonReader::read_null(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  if (kind.value() != JsonKind::Null) return fail<Unit>(invalid_type(expected));
  return expect_word("null");
}

JsonResult<std::string> JsonReader::read_string(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<std::string>(kind.error());
  if (kind.value() != JsonKind::String) return fail<std::string>(invalid_type(expected));
  return parse_string();
}

JsonResult<double> JsonReader::read_f64(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<double>(kind.error());
  if (kind.value() != JsonKind::Number) return fail<double>(invalid_type(expected));
  const JsonResult<Number> n = parse_number();
  if (!n.ok()) return fail<double>(n.error());
  switch (n.value().form) {
    case Number::Form::Unsigned:
      return static_cast<double>(n.value().u);
    case Number::Form::Negative:
      return static_cast<double>(n.value().i);
    case Number::Form::Float:
      break;
  }
  return n.value().f;
}

JsonResult<std::uint64_t> JsonReader::read_u64(std::string_view expected, std::uint64_t max) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<std::uint64_t>(kind.error());
  if (kind.value() != JsonKind::Number) return fail<std::uint64_t>(invalid_type(expected));
  const JsonPosition at = position();
  const JsonResult<Number> n = parse_number();
  if (!n.ok()) return fail<std::uint64_t>(n.error());
  const Number& v = n.value();
  if (v.form == Number::Form::Float) {
    return fail<std::uint64_t>(
        error_at(at, fmt::format("invalid type: {}, expected {}", describe(v), expected)));
  }
  if (v.form == Number::Form::Negative || v.u > max) {
    return fail<std::uint64_t>(
        error_at(at, fmt::format("invalid value: {}, expected {}", describe(v), expected)));
  }
  return v.u;
}

JsonResult<std::int64_t> JsonReader::read_i64(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<std::int64_t>(kind.error());
  if (kind.value() != JsonKind::Number) return fail<std::int64_t>(invalid_type(expected));
  const JsonPosition at = position();
  const JsonResult<Number> n = parse_number();
  if (!n.ok()) return fail<std::int64_t>(n.error());
  const Number& v = n.value();
  switch (v.form) {
    case Number::Form::Negative:
      return v.i;
    case Number::Form::Unsigned:
      if (v.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(v.u);
      }
      return fail<std::int64_t>(
          error_at(at, fmt::format("invalid value: {}, expected {}", describe(v), expected)));
    case Number::Form::Float:
      break;
  }
  return fail<std::int64_t>(
      error_at(at, fmt::format("invalid type: {}, expected {}", describe(v), expected)));
}

JsonResult<Unit> JsonReader::enter() {
  if (depth_ >= kMaxDepth) return fail<Unit>(error_here("recursion limit exceeded"));
  ++depth_;
  first_[depth_] = true;
  advance();  // the opening bracket
  return Unit{};
}

JsonResult<Unit> JsonReader::begin_array(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  if (kind.value() != JsonKind::Array) return fail<Unit>(invalid_type(expected));
  return enter();
}

JsonResult<Unit> JsonReader::begin_object(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  if (kind.value() != JsonKind::Object) return fail<Unit>(invalid_type(expected));
  return enter();
}

JsonResult<bool> JsonReader::next_in(char close, bool& first, const char* eof_text) {
  skip_blanks();
  if (at_end()) return fail<bool>(error_here(eof_text));
  if (byte() == close) {
    advance();
    --depth_;
    return false;
  }
  if (!first) {
    if (byte() != ',') {
      return fail<bool>(error_here(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`"));
    }
    advance();
    skip_blanks();
    if (at_end()) return fail<bool>(error_here(eof_text));
    if (byte() == close) return fail<bool>(error_here("trailing comma"));
  }
  first = false;
  return true;
}

JsonResult<bool> JsonReader::next_element() {
  return next_in(']', first_[depth_], "EOF while parsing a list");
}

JsonResult<std::optional<std::string>> JsonReader::member_in(bool& first) {
  using Name = std::optional<std::string>;
  const JsonResult<bool> more = next_in('}', first, "EOF while parsing an object");
  if (!more.ok()) return fail<Name>(more.error());
  if (!more.value()) return Name{};
  skip_blanks();
  if (byte() != '"') return fail<Name>(error_here("key must be a string"));
  JsonResult<std::string> name = parse_string();
  if (!name.ok()) return fail<Name>(name.error());
  skip_blanks();
  if (at_end()) return fail<Name>(error_here("EOF while parsing an object"));
  if (byte() != ':') return fail<Name>(error_here("expected `:`"));
  advance();
  return Name{std::move(name).value()};
}

JsonResult<std::optional<std::string>> JsonReader::next_member() {
  return member_in(first_[depth_]);
}

JsonResult<Unit> JsonReader::skip_any() {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  switch (kind.value()) {
    case JsonKind::Null:
      return expect_word("null");
    case JsonKind::Bool:
      return expect_word(byte() == 't' ? "true" : "false");
    case JsonKind::Number: {
      const JsonResult<Number> n = parse_number();
      if (!n.ok()) return fail<Unit>(n.error());
      return Unit{};
    }
    case JsonKind::String: {
      const JsonResult<std::string> s = parse_string();
      if (!s.ok()) return fail<Unit>(s.error());
      return Unit{};
    }
    case JsonKind::Array: {
      const JsonResult<Unit> entered = enter();
      if (!entered.ok()) return entered;
      while (true) {
        const JsonResult<bool> more = next_element();
        if (!more.ok()) return fail<Unit>(more.error());
        if (!more.value()) return Unit{};
        const JsonResult<Unit> element = skip_any();
        if (!element.ok()) return element;
      }
    }
    case JsonKind::Object: {
      const JsonResult<Unit> entered = enter();
      if (!entered.ok()) return entered;
      while (true) {
        const JsonResult<std::optional<std::string>> name = next_member();
        if (!name.ok()) return fail<Unit>(name.error());
        if (!name.value()) return Unit{};
        const JsonResult<Unit> member = skip_any();
        if (!member.ok()) return member;
      }
    }
  }
  return Unit{};
}

JsonResult<JsonRaw> JsonReader::skip_value() {
  const JsonPosition origin = position();
  const std::size_t start = pos_;
  const JsonResult<Unit> skipped = skip_any();
  if (!skipped.ok()) return fail<JsonRaw>(skipped.error());
  return JsonRaw{text_.substr(start, pos_ - start), origin};
}

JsonResult<nlohmann::json> JsonReader::value_any() {
  using nlohmann::json;
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<json>(kind.error());
  switch (kind.value()) {
    case JsonKind::Null: {
      const JsonResult<Unit> word = expect_word("null");
      if (!word.ok()) return fail<json>(word.error());
      return json(nullptr);
    }
    case JsonKind::Bool: {
      const bool value = byte() == 't';
      const JsonResult<Unit> word = expect_word(value ? "true" : "false");
      if (!word.ok()) return fail<json>(word.error());
      return json(value);
    }
    case JsonKind::Number: {
      const JsonResult<Number> n = parse_number();
      if (!n.ok()) return fail<json>(n.error());
      switch (n.value().form) {
        case Number::Form::Unsigned:
          return json(n.value().u);
        case Number::Form::Negative:
          return json(n.value().i);
        case Number::Form::Float:
          break;
      }
      return json(n.value().f);
    }
    case JsonKind::String: {
      JsonResult<std::string> s = parse_string();
      if (!s.ok()) return fail<json>(s.error());
      return json(std::move(s).value());
    }
    case JsonKind::Array: {
      const JsonResult<Unit> entered = enter();
      if (!entered.ok()) return fail<json>(entered.error());
      json out = json::array();
      while (true) {
        const JsonResult<bool> more = next_element();
        if (!more.ok()) return fail<json>(more.error());
        if (!more.value()) return out;
        JsonResult<json> element = value_any();
        if (!element.ok()) return element;
        out.push_back(std::move(element).value());
      }
    }
    case JsonKind::Object: {
      const JsonResult<Unit> entered = enter();
      if (!entered.ok()) return fail<json>(entered.error());
      json out = json::object();
      while (true) {
        JsonResult<std::optional<std::string>> name = next_member();
        if (!name.ok()) return fail<json>(name.error());
        if (!name.value()) return out;
        JsonResult<json> member = value_any();
        if (!member.ok()) return member;
        out[*name.value()] = std::move(member).value();
      }
    }
  }
  return json();
}

JsonResult<nlohmann::json> JsonReader::read_value() { return value_any(); }

JsonResult<Unit> JsonReader::finish() {
  skip_blanks();
  if (!at_end()) return fail<Unit>(error_here("trailing characters"));
  return Unit{};
}

}  // namespace qor
