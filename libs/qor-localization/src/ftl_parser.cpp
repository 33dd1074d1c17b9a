// A recursive-descent reader of FTL text. Each entry is read on its own: a syntax error (bytes
// that are not UTF-8 included) drops that entry, counts one error and reading goes on at the
// next line that can start an entry. An error is a flag that every step checks after the steps
// it called, not an exception: a catalogue of junk costs no more to read than a good one.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "ftl_ast.hpp"
#include "qor/parse.hpp"
#include "qor/utf8.hpp"

namespace qor_localization::detail {
namespace {

// Deeper nesting of placeables, selectors and call arguments is a syntax error, so neither
// reading nor formatting can exhaust the stack.
constexpr int kMaxNesting = 48;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }

// The length of the text's leading run of ASCII bytes, read eight at a time.
std::size_t ascii_prefix(std::string_view text) {
  // Bytes with the top bit set are not ASCII, and the mask tests eight of them at once whatever
  // the byte order. A hit, or a tail under eight bytes, goes to the byte loop, which finds the
  // exact end: with 11 bytes and the first non-ASCII one at index 9, the word loop stops at 8 and
  // the byte loop at 9. The result always falls between characters, so the rest can be validated
  // by itself.
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    // memcpy, because the text need not be aligned for a 64-bit read.
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

// Pattern pieces before the common indentation is removed.
struct RawElement {
  // The kind decides which of the fields below carry meaning; dedent() turns Indent elements into
  // plain text.
  enum class Kind : std::uint8_t { Text, Indent, Placeable } kind;
  std::string text;                  // Text
  std::size_t newlines = 0;          // Indent
  // Spaces that open the line after the last of the line ends; blank lines before it add to
  // newlines but not here.
  std::size_t indent = 0;            // Indent
  std::unique_ptr<Expression> expr;  // Placeable
};

// One cursor, pos_, moves through the text and the parse_* methods call each other around it.
// Whoever calls a step that can fail must check failed_ before using its result. A parser serves
// one parse() call, because pos_ is not set back at the end.
class Parser {
 public:
  explicit Parser(std::string_view source) : s_(source) {}

  Resource parse() {
    Resource resource;
    // Bytes that are not UTF-8 make the entry that holds them a syntax error. Most texts are
    // valid throughout, and then no entry needs a look of its own.
    const bool all_utf8 = qor::utf8_valid(s_.substr(ascii_prefix(s_)));
    while (true) {
      skip_blank_lines();
      if (eof()) break;
      const std::size_t start = pos_;
      // An entry that failed can leave depth_ raised, since the error returns skip leave();
      // without this reset, later good entries would run into the nesting limit.
      depth_ = 0;
      pattern_level_ = 0;
      failed_ = false;
      std::optional<Message> entry = parse_entry();
      if (failed_) {
        ++resource.error_count;
        // The failed steps may have read past lines that start entries of their own. In "a = {"
        // followed by the line "b = ok", the error shows up at the second "=", inside line two;
        // going back to the start lets skip_junk() stop at "b", which is then read normally.
        pos_ = start;
        skip_junk();
        continue;
      }
      // The entry parsed and pos_ already stands behind it, so no junk needs skipping. Comments
      // are checked here too, and an entry that failed above does not get here, so it is not
      // counted twice.
      if (!all_utf8 && !qor::utf8_valid(s_.substr(start, pos_ - start))) {
        ++resource.error_count;
        continue;
      }
      // A comment gives no entry and no error.
      if (entry) resource.entries.push_back(std::move(*entry));
    }
    return resource;
  }

 private:
  // --- characters -------------------------------------------------------------------------

  bool eof() const { return pos_ >= s_.size(); }
  // Past the end this answers '\0', which a real NUL byte in the text gives as well; has() or
  // eof() tells the two apart.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
  }
  bool has(std::size_t ahead) const { return pos_ + ahead < s_.size(); }
  // Length of the line end at the position: "\n" 1, "\r\n" 2, otherwise 0.
  std::size_t line_end_len() const {
    if (peek() == '\n' && has(0)) return 1;
    // A "\r" without "\n" after it is no line end and stays in the text as an ordinary character.
    if (peek() == '\r' && peek(1) == '\n' && has(1)) return 2;
    return 0;
  }
  bool at_line_end() const { return line_end_len() > 0; }
  // Marks the entry as a syntax error. The position stays where it is: callers return at once,
  // and the entry is skipped from its start.
  void fail() { failed_ = true; }
  void expect(char c) {
    if (eof() || peek() != c) return fail();
    ++pos_;
  }
  // Counts spaces and nothing else: a tab is neither blank nor indentation.
  std::size_t skip_inline_blank() {
    std::size_t n = 0;
    while (has(0) && peek() == ' ') ++pos_, ++n;
    return n;
  }
  // Blanks and line ends; answers how many line ends were passed.
  std::size_t skip_blank() {
    // parse_variants() needs this count to know whether a variant starts on a new line.
    std::size_t lines = 0;
    while (has(0)) {
      if (peek() == ' ') {
        ++pos_;
      } else if (std::size_t n = line_end_len()) {
        pos_ += n;
        ++lines;
      } else {
        break;
      }
    }
    return lines;
  }

  // Whole lines of blanks between entries.
  void skip_blank_lines() {
    while (!eof()) {
      const std::size_t line = pos_;
      skip_inline_blank();
      if (std::size_t n = line_end_len()) {
        pos_ += n;
      } else {
        // Goes back to column 0 so that the leading spaces are still seen: an entry may not be
        // indented, and parse_identifier() then fails on the space. At the end of the text the
        // position stays there, which ends the loop in parse().
        if (!eof()) pos_ = line;
        return;
      }
    }
  }

  // After an error: on to the next line that begins with a letter, "-" or "#".
  void skip_junk() {
    // The rest of the current line is passed before the first check, so reading moves on even when
    // the failed entry itself began with a letter.
    while (!eof()) {
      while (!eof() && peek() != '\n') ++pos_;
      if (eof()) return;
      ++pos_;
      const char c = peek();
      if (has(0) && (is_alpha(c) || c == '-' || c == '#')) return;
    }
  }

  // False (and failed) past the nesting limit.
  bool enter() {
    // Placeables and inline expressions each take a level, so "{$x}" needs two. Level 48 is still
    // accepted and 49 fails.
    if (++depth_ > kMaxNesting) fail();
    return !failed_;
  }
  // Called on success alone; after an error parse() resets the count.
  void leave() { --depth_; }

  // --- entries ----------------------------------------------------------------------------

  std::optional<Message> parse_entry() {
    const char c = peek();
    // An empty result without failed_ set means a comment was read.
    if (c == '#') {
      parse_comment();
      return std::nullopt;
    }
    Message message;
    if (c == '-') {
      ++pos_;
      message.is_term = true;
    }
    message.id = parse_identifier();
    if (failed_) return std::nullopt;
    skip_inline_blank();
    expect('=');
    if (failed_) return std::nullopt;
    skip_inline_blank();
    message.value = parse_pattern();
    if (failed_) return std::nullopt;
    // dedent() drops empty text, so no elements means nothing was written after "=". A placeable
    // counts as a value even if it yields an empty string, as in {""}.
    message.has_value = !message.value.elements.empty();
    parse_attributes(message.attributes);
    if (failed_) return std::nullopt;
    // parse_pattern() stops at a "}" without failing, because a variant's pattern may end there.
    // Outside a placeable nothing closes it, so "a = b}" is refused here.
    if (!eof()) {
      const std::size_t n = line_end_len();
      if (peek() == '}' || n == 0) {
        fail();
        return std::nullopt;
      }
      pos_ += n;
    }
    // A message may consist of attributes alone, but a term needs a value even when it has
    // attributes.
    if ((message.is_term && !message.has_value) ||
        (!message.has_value && message.attributes.empty())) {
      fail();
      return std::nullopt;
    }
    return message;
  }

  // One to three "#", then a space, a line end or the end of the text. "#x" fails, and so does
  // "####", whose fourth "#" is found where the space should be.
  void parse_comment() {
    std::size_t hashes = 0;
    while (peek() == '#' && has(0) && hashes < 3) ++pos_, ++hashes;
    if (eof()) return;
    if (std::size_t n = line_end_len()) {
      pos_ += n;
      return;
    }
    if (peek() != ' ') return fail();
    while (!eof() && !at_line_end()) ++pos_;
    pos_ += line_end_len();
  }

  void parse_attributes(std::vector<Attribute>& out) {
    while (true) {
      // The line end is given back when no attribute follows, because parse_entry() expects to
      // find and consume it.
      const std::size_t mark = pos_;
      if (!at_line_end()) return;
      skip_blank();
      if (eof() || peek() != '.') {
        pos_ = mark;
        return;
      }
      ++pos_;
      Attribute attribute;
      attribute.name = parse_identifier();
      if (failed_) return;
      skip_inline_blank();
      expect('=');
      if (failed_) return;
      skip_inline_blank();
      attribute.value = parse_pattern();
      if (failed_) return;
      if (attribute.value.elements.empty()) return fail();
      out.push_back(std::move(attribute));
    }
  }

  // On failure the result is empty and failed_ is set. Names are ASCII: a letter first, then
  // letters, digits, "_" or "-".
  std::string parse_identifier() {
    if (eof() || !is_alpha(peek())) {
      fail();
      return {};
    }
    const std::size_t start = pos_;
    while (has(0) && is_ident_char(peek())) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // --- patterns ---------------------------------------------------------------------------

  Pattern parse_pattern() {
    // Patterns nest (a variant's pattern sits inside a placeable); each level reuses its list.
    if (pattern_level_ == raw_lists_.size()) raw_lists_.emplace_back();
    // This reference must outlive deeper calls that append lists to raw_lists_. A deque keeps
    // references to its elements valid when it grows at the end; a vector would not.
    std::vector<RawElement>& raw = raw_lists_[pattern_level_];
    raw.clear();
    // Raised before the elements are read, so that a pattern inside a placeable takes the next
    // list and does not clear this one.
    ++pattern_level_;
    while (!eof()) {
      const char c = peek();
      if (c == '{') {
        RawElement e{RawElement::Kind::Placeable};
        e.expr = parse_placeable();
        if (failed_) break;
        raw.push_back(std::move(e));
      } else if (c == '}') {
        break;
      } else if (at_line_end()) {
        // Whether the pattern goes on depends on the next line that is not blank. If it does not,
        // the position returns to before the line ends, for the caller to deal with.
        const std::size_t mark = pos_;
        std::size_t newlines = 0;
        std::size_t indent = 0;
        while (true) {  // blank lines, then the next line's indentation
          const std::size_t n = line_end_len();
          if (n == 0) break;
          pos_ += n;
          ++newlines;
          // Overwritten on each round, so the last line's indentation counts: a line end, an empty
          // line and then "    y" give newlines 2 and indent 4.
          indent = skip_inline_blank();
        }
        const char next = peek();
        // An unindented line ends the pattern, as it may start an entry. The listed characters
        // begin a variant, an attribute or the end of the placeable, so a continuation line cannot
        // open with them as plain text.
        if (eof() || indent == 0 || next == '[' || next == '*' || next == '.' || next == '}') {
          pos_ = mark;
          break;
        }
        RawElement e{RawElement::Kind::Indent};
        e.newlines = newlines;
        e.indent = indent;
        raw.push_back(std::move(e));
      } else {
        const std::size_t start = pos_;
        while (has(0) && peek() != '{' && peek() != '}' && !at_line_end()) ++pos_;
        RawElement e{RawElement::Kind::Text};
        e.text = std::string(s_.substr(start, pos_ - start));
        raw.push_back(std::move(e));
      }
    }
    --pattern_level_;
    if (failed_) return {};
    return dedent(raw);
  }

  // Removes the indentation common to all continuation lines and joins adjacent text.
  static Pattern dedent(std::vector<RawElement>& raw) {
    // Stays at SIZE_MAX when there is no continuation line, and is then never subtracted. For
    // "one", "    two" and "      three" the indents are 4 and 6, common is 4, and the text
    // becomes "one\ntwo\n  three". The text right after "=" has no part in the minimum.
    std::size_t common = SIZE_MAX;
    for (const RawElement& e : raw) {
      if (e.kind == RawElement::Kind::Indent) common = std::min(common, e.indent);
    }
    Pattern pattern;
    bool first = true;
    for (RawElement& e : raw) {
      if (e.kind == RawElement::Kind::Placeable) {
        pattern.elements.push_back(PatternElement{{}, std::move(e.expr)});
        first = false;
        continue;
      }
      std::string text;
      if (e.kind == RawElement::Kind::Indent) {
        // A pattern that starts on the line after "=" keeps none of the line ends before it.
        if (!first) text.assign(e.newlines, '\n');
        text.append(e.indent - common, ' ');
      } else {
        text = std::move(e.text);
      }
      first = false;
      if (!pattern.elements.empty() && !pattern.elements.back().expr) {
        pattern.elements.back().text += text;
      } else {
        pattern.elements.push_back(PatternElement{std::move(text), nullptr});
      }
    }
    // Trailing blanks go, but not those in front of a final placeable, since that is then the last
    // element.
    if (!pattern.elements.empty() && !pattern.elements.back().expr) {
      std::string& last = pattern.elements.back().text;
      while (!last.empty() && (last.back() == ' ' || last.back() == '\n')) last.pop_back();
    }
    // The element count matters to write_pattern(), which isolates placeables in patterns longer
    // than one. A lone {$x} on the line after "=" leaves an empty text in front of it; kept, it
    // would make the pattern count as two.
    std::erase_if(pattern.elements,
                  [](const PatternElement& e) { return !e.expr && e.text.empty(); });
    return pattern;
  }

  // --- placeables and expressions ---------------------------------------------------------

  std::unique_ptr<Expression> parse_placeable() {
    if (!enter()) return nullptr;
    expect('{');
    if (failed_) return nullptr;
    skip_blank();
    auto expr = std::make_unique<Expression>();
    // Read directly, a nested placeable costs one nesting level; by way of
    // parse_inline_expression() it would cost two.
    if (peek() == '{' && has(0)) {
      expr->kind = ExprKind::Placeable;
      expr->inner = parse_placeable();
    } else {
      *expr = parse_inline_expression();
    }
    if (failed_) return nullptr;
    skip_blank();
    if (peek() == '-' && peek(1) == '>' && has(1)) {
      pos_ += 2;
      // A message, or a term without an attribute, cannot be a selector; literals, variables,
      // function calls, term attributes and nested placeables can.
      const bool selector_ok = expr->kind != ExprKind::Message &&
                               !(expr->kind == ExprKind::Term && expr->attribute.empty());
      if (!selector_ok) {
        fail();
        return nullptr;
      }
      auto select = std::make_unique<Expression>();
      select->kind = ExprKind::Select;
      select->inner = std::move(expr);
      // Must not pass the line end: parse_variants() counts it to accept the first variant.
      skip_inline_blank();
      parse_variants(select->variants);
      if (failed_) return nullptr;
      skip_blank();
      expr = std::move(select);
    } else if (expr->kind == ExprKind::Term && !expr->attribute.empty()) {
      fail();  // a term's attributes serve only as selectors
      return nullptr;
    }
    expect('}');
    if (failed_) return nullptr;
    leave();
    return expr;
  }

  // Starts right after "->" and stops at the line end behind the last variant, leaving the closing
  // "}" to parse_placeable().
  void parse_variants(std::vector<Variant>& out) {
    std::size_t defaults = 0;
    while (true) {
      const std::size_t mark = pos_;
      const std::size_t lines = skip_blank();
      Variant variant;
      if (peek() == '*' && has(0)) {
        variant.is_default = true;
        ++pos_;
      }
      if (peek() != '[' || eof()) {
        // A "*" promises a variant, so it cannot be given back like other input that does not
        // start one.
        if (variant.is_default) return fail();
        pos_ = mark;
        break;
      }
      // In practice this catches a first variant on the line of "->"; later in a line, "[" is
      // simply part of the preceding variant's text.
      if (lines == 0) return fail();  // each variant begins on a line of its own
      ++pos_;
      skip_blank();
      if (is_digit(peek()) || peek() == '-') {
        const Expression number = parse_number();
        variant.numeric_key = true;
        // choose_variant() compares this value and not the key's text, so [1.0] also matches the
        // number 1.
        variant.number = number.number;
        variant.key = number.name;
      } else {
        variant.key = parse_identifier();
      }
      if (failed_) return;
      skip_blank();
      expect(']');
      if (failed_) return;
      skip_inline_blank();
      variant.value = parse_pattern();
      if (failed_) return;
      if (variant.value.elements.empty()) return fail();
      defaults += variant.is_default ? 1 : 0;
      out.push_back(std::move(variant));
    }
    // Exactly one default is required, which also rules out an empty list. The line end check
    // makes the closing "}" stand on a later line than the last variant.
    if (defaults != 1 || !at_line_end()) fail();
  }

  // Tells the kinds apart by the first character. For "-" a second one is needed: a digit makes a
  // number, otherwise a term's name must follow.
  Expression parse_inline_expression() {
    Expression expr;
    if (!enter()) return expr;
    const char c = peek();
    if (eof()) {
      fail();
      return expr;
    }
    if (c == '"') {
      expr.kind = ExprKind::StringLiteral;
      expr.name = parse_string();
    } else if (is_digit(c) || (c == '-' && is_digit(peek(1)) && has(1))) {
      expr = parse_number();
    } else if (c == '-') {
      ++pos_;
      expr.kind = ExprKind::Term;
      expr.name = parse_identifier();
      if (failed_) return expr;
      if (peek() == '.' && has(0)) {
        ++pos_;
        expr.attribute = parse_identifier();
        if (failed_) return expr;
      }
      // Blanks and line ends may stand between the name and "("; they are given back if no call
      // follows.
      const std::size_t mark = pos_;
      skip_blank();
      if (peek() == '(' && has(0)) {
        expr.args = parse_call_arguments();
      } else {
        pos_ = mark;
      }
    } else if (c == '$') {
      ++pos_;
      expr.kind = ExprKind::Variable;
      expr.name = parse_identifier();
    } else if (is_alpha(c)) {
      expr.name = parse_identifier();
      const std::size_t mark = pos_;
      if (peek() == '.' && has(0)) {
        ++pos_;
        expr.kind = ExprKind::Message;
        expr.attribute = parse_identifier();
      } else {
        skip_blank();
        if (peek() == '(' && has(0)) {
          // A name followed by "(" has to be a function, so a call such as foo() is a syntax error
          // and not a message reference.
          if (!is_callee(expr.name)) {
            fail();
            return expr;
          }
          expr.kind = ExprKind::Function;
          expr.args = parse_call_arguments();
        } else {
          pos_ = mark;
          expr.kind = ExprKind::Message;
        }
      }
    } else if (c == '{') {
      // Reached for call arguments, as in F({$x}); parse_placeable() handles its own nested case.
      expr.kind = ExprKind::Placeable;
      expr.inner = parse_placeable();
    } else {
      fail();
    }
    if (failed_) return expr;
    leave();
    return expr;
  }

  // An upper-case letter, then upper-case letters, digits, "_" or "-": NUMBER passes, Number does
  // not.
  static bool is_callee(std::string_view name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
    });
  }

  // Positional arguments come first, then named ones with distinct names. A comma may follow the
  // last argument, because the loop checks for ")" again after it.
  std::unique_ptr<CallArguments> parse_call_arguments() {
    expect('(');
    if (failed_) return nullptr;
    auto args = std::make_unique<CallArguments>();
    skip_blank();
    while (!(peek() == ')' && has(0))) {
      if (eof()) {
        fail();
        return nullptr;
      }
      bool named = false;
      if (is_alpha(peek())) {
        // A leading name can be an argument's name or the start of an expression: F(a: 1) against
        // F(a). It is read first, and without a ":" the position goes back so that
        // parse_inline_expression() reads it again.
        const std::size_t mark = pos_;
        std::string name = parse_identifier();  // starts with a letter: cannot fail
        skip_blank();
        if (peek() == ':' && has(0)) {
          ++pos_;
          skip_blank();
          NamedArgument arg;
          arg.name = std::move(name);
          arg.value = std::make_unique<Expression>();
          if (peek() == '"' && has(0)) {
            arg.value->kind = ExprKind::StringLiteral;
            arg.value->name = parse_string();
          } else if (is_digit(peek()) || peek() == '-') {
            *arg.value = parse_number();
          } else {
            // The resolver passes these values to literal_value(), which knows strings and numbers
            // alone.
            fail();
          }
          if (failed_) return nullptr;
          for (const NamedArgument& other : args->named) {
            if (other.name == arg.name) {
              fail();
              return nullptr;
            }
          }
          args->named.push_back(std::move(arg));
          named = true;
        } else {
          pos_ = mark;
        }
      }
      if (!named) {
        if (!args->named.empty()) {  // positional after named
          fail();
          return nullptr;
        }
        args->positional.push_back(parse_inline_expression());
        if (failed_) return nullptr;
      }
      skip_blank();
      if (peek() == ',' && has(0)) {
        ++pos_;
        skip_blank();
      } else if (!(peek() == ')' && has(0))) {
        fail();
        return nullptr;
      }
    }
    ++pos_;
    return args;
  }

  // Keeps the source text beside the value: "1.50" gives name "1.50", number 1.5 and
  // fraction_digits 2, which literal_value() turns into a minimum of two fraction digits. A point
  // needs a digit on both sides.
  Expression parse_number() {
    const std::size_t start = pos_;
    Expression expr;
    if (peek() == '-') ++pos_;
    if (!is_digit(peek()) || eof()) {
      fail();
      return expr;
    }
    while (has(0) && is_digit(peek())) ++pos_;
    expr.kind = ExprKind::NumberLiteral;
    if (peek() == '.' && has(0)) {
      ++pos_;
      const std::size_t fraction = pos_;
      if (!is_digit(peek()) || eof()) {
        fail();
        return expr;
      }
      while (has(0) && is_digit(peek())) ++pos_;
      expr.fraction_digits = pos_ - fraction;
    }
    expr.name = std::string(s_.substr(start, pos_ - start));
    // If the text yields no value, the number is 0 and the entry still stands.
    expr.number = qor::parse_f64(expr.name).value_or(0);
    return expr;
  }

  // Returns from inside the loop at the closing quote; each break leads to the fail() at the end.
  // A string cannot run over a line end.
  std::string parse_string() {
    expect('"');
    std::string out;
    while (!failed_) {
      if (eof() || at_line_end() || peek() == '\n') break;
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (eof()) break;
      const char e = s_[pos_++];
      if (e == '\\' || e == '"') {
        out += e;
      } else if (e == 'u' || e == 'U') {
        const std::size_t digits = e == 'u' ? 4 : 6;
        std::uint32_t cp = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          if (eof()) {
            fail();
            return {};
          }
          const char h = s_[pos_++];
          std::uint32_t v;
          if (is_digit(h)) {
            v = static_cast<std::uint32_t>(h - '0');
          } else if (h >= 'a' && h <= 'f') {
            v = static_cast<std::uint32_t>(h - 'a' + 10);
          } else if (h >= 'A' && h <= 'F') {
            v = static_cast<std::uint32_t>(h - 'A' + 10);
          } else {
            fail();
            return {};
          }
          cp = cp * 16 + v;
        }
        qor::append_utf8(out, cp);
      } else {
        break;
      }
    }
    fail();  // an unclosed string or an unknown escape
    return {};
  }

  // A view of the caller's text, which must stay alive while the parser runs.
  std::string_view s_;
  std::size_t pos_ = 0;
  // Open placeables and inline expressions of the current entry, held against kMaxNesting.
  int depth_ = 0;
  bool failed_ = false;                            // the current entry is a syntax error
  std::deque<std::vector<RawElement>> raw_lists_;  // one per level of pattern nesting
  // Index of the list the next parse_pattern() call takes, equal to the number of patterns open.
  std::size_t pattern_level_ = 0;
};

}  // namespace

// The result holds its own copies of names and text, so the source may go away once this returns.
Resource parse_ftl(std::string_view source) { return Parser(source).parse(); }

}  // namespace qor_localization::detail
