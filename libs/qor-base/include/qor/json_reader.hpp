#pragma once
// A pull reader for JSON text that arrives from outside (automation lines, stored items).
//
// The caller walks the text value by value and decides what each value must be; the reader
// keeps member order and duplicates (it never builds a map unless asked for a free-form value)
// and words its errors the way peers see them:
//   "invalid type: integer `5`, expected a string at line 1 column 9"
//   "missing field `op` at line 1 column 2"
// Nesting deeper than kMaxDepth containers is refused with "recursion limit exceeded", so no
// input can exhaust the stack, and more than kMaxElements elements and members in one text with
// "element limit exceeded", so what callers build from a text stays bounded. Errors quote at most
// kMaxQuoted bytes of an offending value.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "qor/expected.hpp"

namespace qor {

// 1-based line and column; the column counts bytes.
struct JsonPosition {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const JsonPosition&, const JsonPosition&) = default;
};

struct JsonError {
  std::string message;
  std::optional<JsonPosition> position;  // none for values that were not read from text

  // The message followed by " at line L column C" when there is a position.
  std::string text() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = Expected<T, JsonError>;

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// One whole value as it stood in the text, with the position of its first byte; read it again
// with JsonReader::reread.
struct JsonRaw {
  std::string_view text;
  JsonPosition origin;
};

class JsonReader {
 public:
  static constexpr std::size_t kMaxDepth = 128;
  static constexpr std::size_t kMaxElements = 100'000;
  static constexpr std::size_t kMaxQuoted = 64;

  explicit JsonReader(std::string_view text) noexcept;
  // Reads `text`, whose first byte stands at `origin` of a larger text. Without positions,
  // errors carry none (values that were handed over already parsed).
  JsonReader(std::string_view text, JsonPosition origin, bool with_positions) noexcept;

  // Raises the element limit for a text whose size the caller has already bounded (a stored
  // list may hold more than a request ever does).
  void allow_elements(std::size_t limit) noexcept { max_elements_ = limit; }

  // A reader over a value skipped earlier, keeping this reader's position rule.
  JsonReader reread(const JsonRaw& raw) const noexcept;

  // Position of the next byte that is not white space.
  JsonPosition position() noexcept;

  // Kind of the next value, from its first byte; nothing is consumed.
  JsonResult<JsonKind> peek();

  // Typed reads. A value of another kind gives "invalid type: <found>, expected <expected>";
  // an integer outside the range gives "invalid value: integer `<n>`, expected <expected>".
  JsonResult<bool> read_bool(std::string_view expected);
  JsonResult<std::string> read_string(std::string_view expected);
  JsonResult<double> read_f64(std::string_view expected);  // any number
  JsonResult<std::uint64_t> read_u64(std::string_view expected,
                                     std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
  JsonResult<std::int64_t> read_i64(std::string_view expected);
  JsonResult<Unit> read_null(std::string_view expected);

  // Any value. Objects become nlohmann objects (members in byte order; a repeated name keeps
  // its last value); integers stay integers.
  JsonResult<nlohmann::json> read_value();

  // Checks one whole value and steps over it.
  JsonResult<JsonRaw> skip_value();

  // Arrays: begin_array consumes "[", then next_element says whether another element follows
  // (consuming the "," between elements) and consumes "]" when it answers false.
  JsonResult<Unit> begin_array(std::string_view expected);
  JsonResult<bool> next_element();

  // Objects: begin_object consumes "{", then next_member reads the next member's name and its
  // ":" and answers it, or consumes "}" and answers nothing.
  JsonResult<Unit> begin_object(std::string_view expected);
  JsonResult<std::optional<std::string>> next_member();

  // Only white space may remain, else "trailing characters".
  JsonResult<Unit> finish();

  // Error texts at the next byte that is not white space, or at a given position.
  JsonError error_here(std::string message) noexcept;
  JsonError error_at(JsonPosition where, std::string message) const;

  // "invalid type: <found>, expected <expected>" for the next value, described from its first
  // byte (scalars are read to name them; a syntax error inside one is answered instead).
  JsonError invalid_type(std::string_view expected);

 private:
  struct Number {
    enum class Form : std::uint8_t { Unsigned, Negative, Float } form = Form::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };

  void skip_blanks() noexcept;
  JsonError error_now(std::string message) const;  // at the current byte, blanks included
  bool at_end() const noexcept { return pos_ >= text_.size(); }
  char byte() const noexcept { return text_[pos_]; }
  void advance() noexcept;

  // A scalar as read from the text; containers are only named (nothing of them is consumed).
  struct Token {
    JsonKind kind = JsonKind::Null;
    bool boolean = false;
    Number number;
    std::string string;
  };

  JsonResult<Unit> expect_word(std::string_view word);
  JsonResult<bool> parse_bool();
  JsonResult<Number> parse_number();
  // Reads a string into `*out`, or only checks it when `out` is null.
  JsonResult<Unit> parse_string(std::string* out);
  JsonResult<Unit> enter();
  // Reads a scalar into `*token`, or steps over it when `token` is null.
  JsonResult<Unit> scan_token(JsonKind kind, Token* token);
  // Whether the next value is of `kind`, from its first byte; nothing consumed.
  bool next_is(JsonKind kind) noexcept;
  // One whole value, built into `*out` unless `out` is null (stepping over it).
  JsonResult<Unit> scan_value(nlohmann::json* out);
  JsonResult<Unit> scan_container(JsonKind kind, nlohmann::json* out);
  JsonResult<bool> next_in(char close, bool& first, const char* eof_text);
  std::string describe(const Number& n) const;
  std::string describe(const Token& token) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::ptrdiff_t line_start_ = 0;  // offset whose column is 1 (negative on a shifted first line)
  bool with_positions_ = true;
  std::size_t depth_ = 0;
  std::size_t elements_ = 0;
  std::size_t max_elements_ = kMaxElements;
  // Whether the open container at each depth still waits for its first element.
  bool first_[kMaxDepth + 1] = {};
};

}  // namespace qor
