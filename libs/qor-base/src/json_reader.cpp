/*
 * Reads JSON text step by step, without building a tree unless asked. A typed read looks at the
 * first byte of the next value, then either parses it or reports what stands there instead.
 * Containers are opened with begin_array() or begin_object() and walked with next_element() or
 * next_member(), the caller consuming one value after each true or named answer. scan_value()
 * joins these steps to check, skip or build a whole value. Errors travel as results, and their
 * positions come from pos_, line_ and line_start_, which advance() keeps in step. finish() comes
 * last and refuses anything but blanks after the value.
 */
#include "qor/json_reader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "qor/parse.hpp"
#include "qor/text.hpp"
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

// The kind of value whose first byte is `c`.
std::optional<JsonKind> kind_of(char c) noexcept {
  // Only the first byte decides, so "tru" counts as Bool here and fails later in expect_word().
  switch (c) {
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
      if (c == '-' || is_digit(c)) return JsonKind::Number;
      return std::nullopt;
  }
}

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

// For text cut out of a larger one. line_start_ is set so that the first byte reports the origin's
// column: column 5 gives -4, and position() computes 0 + 4 + 1 = 5. It must be signed for this.
// After the first newline the usual counting takes over.
JsonReader::JsonReader(std::string_view text, JsonPosition origin, bool with_positions) noexcept
    : text_(text),
      line_(origin.line),
      line_start_(-static_cast<std::ptrdiff_t>(origin.column) + 1),
      with_positions_(with_positions) {}

// The new reader takes over the element limit and the position setting, but not the depth or the
// number of elements counted so far.
JsonReader JsonReader::reread(const JsonRaw& raw) const noexcept {
  JsonReader reader(raw.text, raw.origin, with_positions_);
  reader.max_elements_ = max_elements_;
  return reader;
}

// Must not be called at the end, as it reads the current byte. Moving pos_ in another way would
// miss newlines and spoil later error positions.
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

// Skips blanks first, so the answer is the place of the next token and the reader has moved there.
// Lines and columns count from 1, and columns count bytes, not characters.
JsonPosition JsonReader::position() noexcept {
  skip_blanks();
  return JsonPosition{
      line_, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) - line_start_ + 1)};
}

// For errors inside a token: unlike error_here(), it skips no blanks, so the position is that of
// the very byte where reading stopped.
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

// Consumes blanks only; the value itself stays for the caller.
JsonResult<JsonKind> JsonReader::peek() {
  skip_blanks();
  if (at_end()) return fail<JsonKind>(error_here("EOF while parsing a value"));
  const std::optional<JsonKind> kind = kind_of(byte());
  if (!kind) return fail<JsonKind>(error_here("expected value"));
  return *kind;
}

// A byte that starts no value gives an empty kind, which equals none, so the answer is false.
// Callers then go to invalid_type(), whose peek() turns that case into a syntax error.
bool JsonReader::next_is(JsonKind kind) noexcept {
  skip_blanks();
  return !at_end() && kind_of(byte()) == kind;
}

// "nul" ends in the EOF error and "nulx" fails at the "x". What follows a complete word is left to
// the next read: "nullx" passes here with "x" unread.
JsonResult<Unit> JsonReader::expect_word(std::string_view word) {
  for (char c : word) {
    if (at_end()) return fail<Unit>(error_now("EOF while parsing a value"));
    if (byte() != c) return fail<Unit>(error_now("expected ident"));
    advance();
  }
  return Unit{};
}

// The caller has made sure that a "-" or a digit is next. The scan enforces the JSON grammar
// first; only then are the collected digits converted, as an integer where that fits and otherwise
// as a double.
JsonResult<JsonReader::Number> JsonReader::parse_number() {
  const std::size_t start = pos_;
  bool negative = false;
  bool integral = true;
  if (byte() == '-') {
    negative = true;
    advance();
  }
  if (at_end()) return fail<Number>(error_now("EOF while parsing a value"));
  // A leading zero must stand alone: "01" fails at the "1", while "0.5" and "0e1" go on below.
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
    // The sign is cut off and the magnitude read as unsigned, because that of the smallest int64,
    // 2^63, is too large for a positive int64.
    const std::optional<std::uint64_t> magnitude =
        parse_int<std::uint64_t>(negative ? digits.substr(1) : digits);
    if (magnitude && !negative) {
      n.form = Number::Form::Unsigned;
      n.u = *magnitude;
      return n;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude && negative && *magnitude <= kMinMagnitude) {
      // "-0" becomes an unsigned 0, so read_u64() accepts it. For "-5" the subtraction below wraps
      // to 2^64 - 5, which converts to -5.
      n.form = *magnitude == 0 ? Number::Form::Unsigned : Number::Form::Negative;
      n.u = 0;
      n.i = static_cast<std::int64_t>(std::uint64_t{0} - *magnitude);
      return n;
    }
  }
  // Fractions, exponents and integers beyond 64 bits are floats.
  const std::optional<double> value = parse_f64(digits);
  // "1e400" is refused whether the conversion gives nothing or infinity.
  if (!value || std::isinf(*value)) {
    return fail<Number>(error_now("number out of range"));
  }
  n.form = Number::Form::Float;
  n.f = *value;
  return n;
}

// Starts on the opening quote and ends after the closing one. Bytes between escapes are checked
// and copied as whole runs. With a null `out` the same checks are made and nothing is stored;
// after a failure `out` may hold part of the text.
JsonResult<Unit> JsonReader::parse_string(std::string* out) {
  advance();  // the opening quote
  // Start of the bytes not yet flushed.
  std::size_t run = pos_;
  const auto flush_run = [&]() -> bool {
    const std::string_view raw = text_.substr(run, pos_ - run);
    // Checking run by run is enough: runs end at a quote or backslash, ASCII bytes that cannot lie
    // inside a multi-byte character, so no valid character is cut in two.
    if (!utf8_valid(raw)) return false;
    if (out != nullptr) out->append(raw);
    return true;
  };
  const auto put = [&](char c) {
    if (out != nullptr) out->push_back(c);
  };
  while (true) {
    if (at_end()) return fail<Unit>(error_now("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(byte());
    if (c == '"') {
      // Flushed before advance(), which keeps the closing quote out of the run.
      if (!flush_run()) return fail<Unit>(error_now("invalid unicode code point"));
      advance();
      return Unit{};
    }
    if (c < 0x20) {
      return fail<Unit>(
          error_now("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      advance();
      continue;
    }
    // What precedes the backslash must be stored before the character that the escape stands for,
    // or the two would change places.
    if (!flush_run()) return fail<Unit>(error_now("invalid unicode code point"));
    advance();
    if (at_end()) return fail<Unit>(error_now("EOF while parsing a string"));
    const char escape = byte();
    advance();
    switch (escape) {
      case '"':
        put('"');
        break;
      case '\\':
        put('\\');
        break;
      case '/':
        put('/');
        break;
      case 'b':
        put('\b');
        break;
      case 'f':
        put('\f');
        break;
      case 'n':
        put('\n');
        break;
      case 'r':
        put('\r');
        break;
      case 't':
        put('\t');
        break;
      case 'u': {
        // Takes exactly four digits and stops on the first bad byte, so the error names its place.
        // Both failures give nullopt; the caller tells them apart with at_end().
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
          if (at_end()) return fail<Unit>(error_now("EOF while parsing a string"));
          return fail<Unit>(error_now("invalid escape"));
        }
        if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
          return fail<Unit>(error_now("lone trailing surrogate in hex escape"));
        }
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
          // At the end of the text substr gives an empty view, so a cut-off pair is reported as a
          // lone surrogate too.
          if (text_.substr(pos_, 2) != "\\u") {
            return fail<Unit>(error_now("lone leading surrogate in hex escape"));
          }
          advance();
          advance();
          const std::optional<std::uint32_t> low = read_hex();
          if (!low) {
            if (at_end()) return fail<Unit>(error_now("EOF while parsing a string"));
            return fail<Unit>(error_now("invalid escape"));
          }
          if (*low < 0xDC00 || *low > 0xDFFF) {
            return fail<Unit>(error_now("lone leading surrogate in hex escape"));
          }
          *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        if (out != nullptr) append_utf8(*out, *cp);
        break;
      }
      default:
        // pos_ is already past the escape letter, so the usual + 1 is left out to point back at
        // it: for "\q" at the start of the text, pos_ is 3 and the q is column 3.
        return fail<Unit>(error_at(
            JsonPosition{line_,
                         static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) - line_start_)},
            "invalid escape"));
    }
    // The next run begins behind the escape, whose own bytes must not be copied.
    run = pos_;
  }
}

// debug_f64() keeps the ".0" of whole floats, so a message shows 1.0 as a float and not as an
// integer.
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

// The string is clipped before it is quoted, so the limit counts its own bytes and not those added
// by escapes.
std::string JsonReader::describe(const Token& token) const {
  switch (token.kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return token.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::Number:
      return describe(token.number);
    case JsonKind::String:
      return "string " + debug_str(clip_text(token.string, kMaxQuoted));
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      break;
  }
  return "map";
}

// Needs a "t" or "f" as the current byte; any other would be taken for the start of "false".
JsonResult<bool> JsonReader::parse_bool() {
  const bool value = byte() == 't';
  const JsonResult<Unit> word = expect_word(value ? "true" : "false");
  if (!word.ok()) return fail<bool>(word.error());
  return value;
}

// Reads one scalar, storing it when `token` is given. For arrays and objects only the kind is
// noted and no byte is consumed, which is all describe() needs.
JsonResult<Unit> JsonReader::scan_token(JsonKind kind, Token* token) {
  if (token != nullptr) token->kind = kind;
  switch (kind) {
    case JsonKind::Null:
      return expect_word("null");
    case JsonKind::Bool: {
      const JsonResult<bool> value = parse_bool();
      if (!value.ok()) return fail<Unit>(value.error());
      if (token != nullptr) token->boolean = value.value();
      break;
    }
    case JsonKind::Number: {
      // Read whole even when skipped: a number out of range is an error either way.
      const JsonResult<Number> n = parse_number();
      if (!n.ok()) return fail<Unit>(n.error());
      if (token != nullptr) token->number = n.value();
      break;
    }
    case JsonKind::String:
      return parse_string(token != nullptr ? &token->string : nullptr);
    case JsonKind::Array:
    case JsonKind::Object:
      break;
  }
  return Unit{};
}

// Builds the error for a value of the wrong kind, and consumes that value if it is a scalar. A
// malformed value gives its own syntax error instead: read_bool() on "01" reports "invalid
// number". The position is taken before scanning, which moves the reader.
JsonError JsonReader::invalid_type(std::string_view expected) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return kind.error();
  const JsonPosition at = position();
  Token token;
  const JsonResult<Unit> scanned = scan_token(kind.value(), &token);
  if (!scanned.ok()) return scanned.error();
  return error_at(at, fmt::format("invalid type: {}, expected {}", describe(token), expected));
}

// The typed reads share this pattern: test the kind, let invalid_type() word the mismatch, then
// parse from the byte that next_is() stopped at.
JsonResult<bool> JsonReader::read_bool(std::string_view expected) {
  if (!next_is(JsonKind::Bool)) return fail<bool>(invalid_type(expected));
  return parse_bool();
}

JsonResult<Unit> JsonReader::read_null(std::string_view expected) {
  if (!next_is(JsonKind::Null)) return fail<Unit>(invalid_type(expected));
  return expect_word("null");
}

JsonResult<std::string> JsonReader::read_string(std::string_view expected) {
  if (!next_is(JsonKind::String)) return fail<std::string>(invalid_type(expected));
  std::string text;
  const JsonResult<Unit> read = parse_string(&text);
  if (!read.ok()) return fail<std::string>(read.error());
  return text;
}

// Integers are accepted as well; those beyond 2^53 may lose their lowest digits in the conversion.
JsonResult<double> JsonReader::read_f64(std::string_view expected) {
  if (!next_is(JsonKind::Number)) return fail<double>(invalid_type(expected));
  const JsonResult<Number> number = parse_number();
  if (!number.ok()) return fail<double>(number.error());
  const Number& n = number.value();
  switch (n.form) {
    case Number::Form::Unsigned:
      return static_cast<double>(n.u);
    case Number::Form::Negative:
      return static_cast<double>(n.i);
    case Number::Form::Float:
      break;
  }
  return n.f;
}

// The form decides, not the value: 1.0 is an invalid type even though it is whole, while -1 and
// numbers above `max` are invalid values.
JsonResult<std::uint64_t> JsonReader::read_u64(std::string_view expected, std::uint64_t max) {
  if (!next_is(JsonKind::Number)) return fail<std::uint64_t>(invalid_type(expected));
  // Kept from before parsing, so a refusal names the first digit or sign and not the end of the
  // number.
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
  if (!next_is(JsonKind::Number)) return fail<std::int64_t>(invalid_type(expected));
  const JsonPosition at = position();
  const JsonResult<Number> n = parse_number();
  if (!n.ok()) return fail<std::int64_t>(n.error());
  const Number& v = n.value();
  switch (v.form) {
    case Number::Form::Negative:
      return v.i;
    case Number::Form::Unsigned:
      // Compared as unsigned, so the cast below cannot change the value; 2^63 is the first number
      // refused.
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

// The current byte must be the opening bracket, as next_is() or peek() leaves it. The limit also
// bounds the recursion of scan_value(). depth_ can reach kMaxDepth itself, so first_ needs a slot
// with that index.
JsonResult<Unit> JsonReader::enter() {
  if (depth_ >= kMaxDepth) return fail<Unit>(error_here("recursion limit exceeded"));
  ++depth_;
  first_[depth_] = true;
  advance();  // the opening bracket
  return Unit{};
}

JsonResult<Unit> JsonReader::begin_array(std::string_view expected) {
  if (!next_is(JsonKind::Array)) return fail<Unit>(invalid_type(expected));
  return enter();
}

JsonResult<Unit> JsonReader::begin_object(std::string_view expected) {
  if (!next_is(JsonKind::Object)) return fail<Unit>(invalid_type(expected));
  return enter();
}

// Moves to the next entry of the innermost container. True leaves the reader on the entry's first
// byte; false means that the closing bracket has been consumed and the depth lowered, so the next
// call concerns the outer container. If the caller has not consumed the previous value, the comma
// test fails.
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
    // Refuses "[1,]": after a comma another entry must follow.
    if (byte() == close) return fail<bool>(error_here("trailing comma"));
  }
  // The count runs over the whole reader, nested containers and skipped values included, and goes
  // up before the entry is read. With a limit of 2 the third entry fails.
  if (++elements_ > max_elements_) {
    return fail<bool>(error_here(
        fmt::format("element limit exceeded: more than {} elements and members", max_elements_)));
  }
  // Cleared only now, when an entry is really there, so that the next call demands a comma.
  first = false;
  return true;
}

JsonResult<bool> JsonReader::next_element() {
  return next_in(']', first_[depth_], "EOF while parsing a list");
}

// An empty optional inside a successful result means that the object has ended; an empty name ""
// is still a member. Repeated names are handed out as they come.
JsonResult<std::optional<std::string>> JsonReader::next_member() {
  using Name = std::optional<std::string>;
  const JsonResult<bool> more = next_in('}', first_[depth_], "EOF while parsing an object");
  if (!more.ok()) return fail<Name>(more.error());
  if (!more.value()) return Name{};
  skip_blanks();
  // Needs no test for the end: a true answer from next_in() leaves a non-blank byte here.
  if (byte() != '"') return fail<Name>(error_here("key must be a string"));
  std::string name;
  const JsonResult<Unit> read = parse_string(&name);
  if (!read.ok()) return fail<Name>(read.error());
  skip_blanks();
  if (at_end()) return fail<Name>(error_here("EOF while parsing an object"));
  if (byte() != ':') return fail<Name>(error_here("expected `:`"));
  // Past the colon, so the caller's next read starts at the member's value.
  advance();
  return Name{std::move(name)};
}

// Reads a whole value of any kind, calling scan_container() for nested ones. A null `out` checks
// the syntax and limits without building anything.
JsonResult<Unit> JsonReader::scan_value(nlohmann::json* out) {
  const JsonResult<JsonKind> kind = peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  if (kind.value() == JsonKind::Array || kind.value() == JsonKind::Object) {
    return scan_container(kind.value(), out);
  }
  // Without a token, strings are checked but not copied.
  if (out == nullptr) return scan_token(kind.value(), nullptr);
  Token token;
  const JsonResult<Unit> scanned = scan_token(kind.value(), &token);
  if (!scanned.ok()) return scanned;
  switch (token.kind) {
    case JsonKind::Bool:
      *out = token.boolean;
      break;
    case JsonKind::Number:
      if (token.number.form == Number::Form::Unsigned) {
        *out = token.number.u;
      } else if (token.number.form == Number::Form::Negative) {
        *out = token.number.i;
      } else {
        *out = token.number.f;
      }
      break;
    case JsonKind::String:
      *out = std::move(token.string);
      break;
    // Only Null arrives here, as containers were handed on above.
    default:
      *out = nullptr;
      break;
  }
  return Unit{};
}

// Calls scan_value() for each entry, which may come back here one level deeper; enter() stops this
// at the depth limit.
JsonResult<Unit> JsonReader::scan_container(JsonKind kind, nlohmann::json* out) {
  const bool array = kind == JsonKind::Array;
  const JsonResult<Unit> entered = enter();
  if (!entered.ok()) return entered;
  if (out != nullptr) *out = array ? nlohmann::json::array() : nlohmann::json::object();
  while (true) {
    // Stays null while skipping, which passes the check-only mode down to nested values.
    nlohmann::json* element = nullptr;
    if (array) {
      const JsonResult<bool> more = next_element();
      if (!more.ok()) return fail<Unit>(more.error());
      if (!more.value()) return Unit{};
      // The pointer is used only until the next emplace_back(), which may move the elements.
      if (out != nullptr) element = &out->emplace_back();
    } else {
      JsonResult<std::optional<std::string>> member = next_member();
      if (!member.ok()) return fail<Unit>(member.error());
      if (!member.value()) return Unit{};
      // A repeated name keeps its last value: the new one overwrites the slot.
      if (out != nullptr) element = &(*out)[*std::move(member).value()];
    }
    const JsonResult<Unit> read = scan_value(element);
    if (!read.ok()) return read;
  }
}

// position() must come before `start` is taken: it skips the blanks, so the slice begins with the
// value itself. The origin kept beside it lets reread() report places in the whole text.
JsonResult<JsonRaw> JsonReader::skip_value() {
  const JsonPosition origin = position();
  const std::size_t start = pos_;
  const JsonResult<Unit> skipped = scan_value(nullptr);
  if (!skipped.ok()) return fail<JsonRaw>(skipped.error());
  return JsonRaw{text_.substr(start, pos_ - start), origin};
}

// On failure the partly built value is dropped and only the error returned.
JsonResult<nlohmann::json> JsonReader::read_value() {
  nlohmann::json out;
  const JsonResult<Unit> read = scan_value(&out);
  if (!read.ok()) return fail<nlohmann::json>(read.error());
  return out;
}

// Without this call, text after a complete value goes unnoticed: "1 2" reads as 1, and the "2" is
// reported only here.
JsonResult<Unit> JsonReader::finish() {
  skip_blanks();
  if (!at_end()) return fail<Unit>(error_here("trailing characters"));
  return Unit{};
}

}  // namespace qor
