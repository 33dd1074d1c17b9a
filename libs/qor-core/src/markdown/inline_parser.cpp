// Inline markdown of labels: a recursive parser in which every opener tries to parse the rest
// as its span and, when the span never closes, takes everything back and keeps the opener as
// text. A span that failed to close from one position with one delimiter fails the same way
// every time (the outcome does not depend on the enclosing style), so failures are remembered
// per position and delimiter; without that, nested unclosed openers cost exponential time.

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor_core/markdown.hpp"

namespace qor_core {
namespace {

enum Flag : std::uint8_t { kStrong = 1, kEmphasis = 2, kCode = 4, kStrike = 8 };

// Span delimiters; the closer of a span is the same text as its opener.
enum class Delim : std::uint8_t {
  None,
  StrongStar,
  StrongUnderscore,
  EmphasisStar,
  EmphasisUnderscore,
  Code,
  Strike,
  LinkText,
};

constexpr std::array<std::string_view, 8> kDelimText = {"", "**", "__", "*", "_", "`", "~~", "]"};
constexpr std::array<std::uint8_t, 8> kDelimFlag = {0,         kStrong, kStrong, kEmphasis,
                                                    kEmphasis, kCode,   kStrike, 0};

std::string_view delim_text(Delim d) { return kDelimText[static_cast<std::size_t>(d)]; }

bool is_ascii_punct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Length of the UTF-8 character at `pos`; a byte that starts no valid sequence counts alone.
std::size_t char_length(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  std::size_t len = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
  } else if (lead >= 0xE0) {
    len = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    len = 2;
  }
  if (pos + len > s.size()) return 1;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

struct Level {
  std::uint8_t flags = 0;
  std::optional<std::string_view> link;
  Delim closing = Delim::None;
};

struct Outcome {
  bool closed = false;
  std::size_t pos = 0;
};

class Parser {
 public:
  Parser(std::string_view source, const Font& font, bool remember)
      : src_(source), font_(font), remember_(remember) {
    out_.reserve(source.size());
    if (remember_) failed_.assign(source.size() + 1, 0);
  }

  InlineMarkdown run() && {
    parse(0, Level{}, 0);
    return InlineMarkdown{std::move(out_), std::move(runs_)};
  }

 private:
  static constexpr std::size_t kNone = std::string_view::npos;

  // Parses from `pos` at one nesting level until its closer or the end of the source.
  Outcome parse(std::size_t pos, const Level& level, int depth) {
    std::size_t segment = out_.size();
    const std::string_view closer = delim_text(level.closing);
    while (pos < src_.size()) {
      const std::string_view rest = src_.substr(pos);
      if (!closer.empty() && rest.starts_with(closer)) {
        emit(segment, out_.size(), level);
        return Outcome{true, pos + closer.size()};
      }
      const auto c = static_cast<unsigned char>(src_[pos]);
      if (c == '\\' && pos + 1 < src_.size() &&
          is_ascii_punct(static_cast<unsigned char>(src_[pos + 1]))) {
        out_ += src_[pos + 1];
        pos += 2;
        continue;
      }
      if ((level.flags & kCode) == 0) {
        const Delim opener = opener_at(rest);
        if (opener != Delim::None) {
          pos = open_span(pos, opener, level, depth, segment);
          continue;
        }
        if (c == '[') {
          pos = open_link(pos, level, depth, segment);
          continue;
        }
      }
      const std::size_t len = char_length(src_, pos);
      out_.append(src_.substr(pos, len));
      pos += len;
    }
    emit(segment, out_.size(), level);
    return Outcome{false, pos};
  }

  static Delim opener_at(std::string_view rest) {
    if (rest.starts_with("**")) return Delim::StrongStar;
    if (rest.starts_with("__")) return Delim::StrongUnderscore;
    if (rest.starts_with("*")) return Delim::EmphasisStar;
    if (rest.starts_with("_")) return Delim::EmphasisUnderscore;
    if (rest.starts_with("`")) return Delim::Code;
    if (rest.starts_with("~~")) return Delim::Strike;
    return Delim::None;
  }

  // A style span at `pos`; returns where the enclosing level goes on.
  std::size_t open_span(std::size_t pos, Delim opener, const Level& level, int depth,
                        std::size_t& segment) {
    const std::size_t inner = pos + delim_text(opener).size();
    Level nested{static_cast<std::uint8_t>(level.flags | kDelimFlag[static_cast<int>(opener)]),
                 level.link, opener};
    if (const auto end = try_nested(inner, nested, depth, segment, level)) return *end;
    out_.append(delim_text(opener));
    return inner;
  }

  // A link at `pos` when the first "]" after it is followed by "(" and some ")" comes later.
  std::size_t open_link(std::size_t pos, const Level& level, int depth, std::size_t& segment) {
    const std::size_t bracket = next_at(next_bracket_, ']', pos + 1);
    if (bracket != kNone && bracket + 1 < src_.size() && src_[bracket + 1] == '(') {
      const std::size_t paren = next_at(next_paren_, ')', bracket + 2);
      if (paren != kNone) {
        const std::string_view target = src_.substr(bracket + 2, paren - bracket - 2);
        Level nested{level.flags, level.link ? level.link : target, Delim::LinkText};
        if (try_nested(pos + 1, nested, depth, segment, level, bracket + 1)) return paren + 1;
      }
    }
    out_ += '[';
    return pos + 1;
  }

  // The first `c` at or after `from`, from a table built on first use: a bracket may be met
  // again each time an enclosing span is taken back, and a search each time would cost time
  // cubic in the length.
  std::size_t next_at(std::vector<std::size_t>& table, char c, std::size_t from) {
    if (table.empty()) {
      table.assign(src_.size() + 1, kNone);
      for (std::size_t i = src_.size(); i-- > 0;) table[i] = src_[i] == c ? i : table[i + 1];
    }
    return table[from];
  }

  // Parses a span's content from `inner`. Closed: emits the enclosing level's text before the
  // span and returns the position after the closer. Not closed: takes back all it produced.
  // A link's text counts as closed only at the "]" its target follows (`must_end` is just
  // past it): a text that runs on past "](target)" would make the parser go on from the ")"
  // and write the text after it again, once per enclosing link, which doubles the output with
  // every level.
  std::optional<std::size_t> try_nested(std::size_t inner, const Level& nested, int depth,
                                        std::size_t& segment, const Level& level,
                                        std::size_t must_end = kNone) {
    if (depth >= detail::kMarkdownMaxDepth) return std::nullopt;
    const auto bit = static_cast<std::uint8_t>(1u << (static_cast<int>(nested.closing) - 1));
    if (remember_ && (failed_[inner] & bit) != 0) return std::nullopt;
    const std::size_t span_start = out_.size();
    const std::size_t run_count = runs_.size();
    const Outcome outcome = parse(inner, nested, depth + 1);
    if (outcome.closed && (must_end == kNone || outcome.pos == must_end)) {
      emit(segment, span_start, level);
      segment = out_.size();
      return outcome.pos;
    }
    out_.resize(span_start);
    runs_.resize(run_count);
    if (remember_) failed_[inner] |= bit;
    return std::nullopt;
  }

  // A run for [start, end) in the level's style, when it is styled and not empty. Runs of a
  // nested span are emitted before the enclosing level's text in front of them, so the new
  // run goes before every run that starts at or after its end.
  void emit(std::size_t start, std::size_t end, const Level& level) {
    if (start >= end || (level.flags == 0 && !level.link)) return;
    LabelRun run;
    if (level.link) {
      run.foreground = kLinkColor;
      run.link = std::string(*level.link);
      run.underline = true;
    }
    run.style.font = font_;
    run.style.italic = (level.flags & kEmphasis) != 0;
    run.style.monospace = (level.flags & kCode) != 0;
    run.style.weight = (level.flags & kStrong) != 0 ? FontWeight::Bold : FontWeight::Unset;
    run.strike = (level.flags & kStrike) != 0;
    run.start = start;
    run.end = end;
    auto at = runs_.end();
    while (at != runs_.begin() && std::prev(at)->start >= end) --at;
    runs_.insert(at, std::move(run));
  }

  std::string_view src_;
  const Font& font_;
  bool remember_;
  std::string out_;
  std::vector<LabelRun> runs_;
  std::vector<std::uint8_t> failed_;  // per content position: delimiters whose span never closed
  std::vector<std::size_t> next_bracket_;
  std::vector<std::size_t> next_paren_;  // per content position: delimiters whose span never closed
};

}  // namespace

InlineMarkdown parse_inline_markdown(std::string_view source, const Font& font) {
  return Parser(source, font, true).run();
}

namespace detail {
InlineMarkdown parse_inline_markdown(std::string_view source, const Font& font,
                                     bool remember_failures) {
  return Parser(source, font, remember_failures).run();
}
}  // namespace detail

}  // namespace qor_core
