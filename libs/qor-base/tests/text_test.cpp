#include "qor/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/panic.hpp"

namespace text_test {
namespace {

using Lines = std::vector<std::string>;

TEST(TextTrim, UnicodeWhiteSpace) {
  struct Case {
    std::string_view in;
    std::string_view both;
    std::string_view start;
    std::string_view end;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\n\v\f\r x \r\n", "x", "x \r\n", "\t\n\v\f\r x"},
      // U+00A0, U+3000, U+2028, U+0085, U+205F around the text.
      {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8\xC2\x85\xE2\x81\x9F", "x",
       "x\xE2\x80\xA8\xC2\x85\xE2\x81\x9F", "\xC2\xA0\xE3\x80\x80x"},
      // U+200B (zero width space) is not White_Space.
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      // Invalid bytes are content, never white space.
      {" \xFF ", "\xFF", "\xFF ", " \xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::trim_ws(c.in), c.both) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(qor::trim_start_ws(c.in), c.start) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(qor::trim_end_ws(c.in), c.end) << testing::PrintToString(std::string(c.in));
  }
}

TEST(TextTrim, CollapsesRunsOfWhiteSpaceToOneBlank) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  New\n\t Item  ", "New Item"},
      {"a\xC2\xA0\xE3\x80\x80"
       "b c",
       "a b c"},                               // U+00A0 and U+3000 are white space
      {"a\xE2\x80\x8B b", "a\xE2\x80\x8B b"},  // U+200B is not
      {"\xFF  \xFE", "\xFF \xFE"},             // invalid bytes are content
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(qor::collapse_ws(in), out) << testing::PrintToString(std::string(in));
  }
}

TEST(TextShown, NothingShowsWhenEveryCharacterIsBlankControlOrIgnorable) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {" \t\n", true},
      {"\xE2\x80\x8B", true},                          // U+200B zero width space
      {"\xE2\x80\x8B\xE2\x80\x8B \xE3\x80\x80", true},   // with U+3000
      {"\xEF\xBB\xBF\xE2\x81\xA0\xC2\xAD", true},         // U+FEFF, U+2060, U+00AD
      {"\xE2\x80\x8C\xE2\x80\x8D\xEF\xB8\x8F", true},    // ZWNJ, ZWJ, VS16
      {std::string_view("\x00\x01\x7F", 3), true},      // controls
      {"\xE2\x80\x8Bx", false},
      {"\xE2\x80\x8B\xC3\xA9", false},                  // é
      {"\xD8\x80", false},  // U+0600, a format character that is drawn
      {"\xFF", false},       // not UTF-8
      {"\xE2\xA0\x80", true},                          // U+2800 braille pattern blank
      {"\xE2\xA0\x80 \xE2\xA0\x80", true},
      {"\xE2\xA0\x81", false},                         // U+2801, a braille dot
      {"\xCC\x81", true},                               // U+0301 combining acute, alone
      {" \xCC\x81\xCC\xA3", true},                     // marks on a blank
      {"\xE2\x83\x9D", true},                          // U+20DD enclosing circle, alone
      {"\xE0\xA4\xBE", true},                          // U+093E, a spacing mark, alone
      {"e\xCC\x81", false},                             // é as e and a mark
      {"\xE0\xA4\x95\xE0\xA4\xBE", false},           // क + ा
      {"\xE3\x85\xA4\xEF\xBE\xA0", true},            // U+3164, U+FFA0 hangul fillers
      {"\xE1\x85\x9F\xE1\x85\xA0", true},            // U+115F, U+1160
      {"\xF0\x9D\x85\x99", true},                     // U+1D159 null notehead
      {"\xCD\xB8", true},                               // U+0378, unassigned
      {"\xEE\x80\x80", false},                         // U+E000, private use: a font draws it
  };
  for (const auto& [text, nothing] : cases) {
    EXPECT_EQ(qor::shows_nothing(text), nothing) << testing::PrintToString(std::string(text));
  }
}

TEST(TextCase, AsciiOnly) {
  EXPECT_TRUE(qor::eq_ignore_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(qor::eq_ignore_ascii_case("abc", "abd"));
  EXPECT_FALSE(qor::eq_ignore_ascii_case("abc", "ab"));
  EXPECT_FALSE(qor::eq_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));  // É and é differ here
  EXPECT_TRUE(qor::eq_ignore_ascii_case("", ""));
  EXPECT_EQ(qor::ascii_lower("HeLLo \xC3\x89 [Z]"), "hello \xC3\x89 [z]");
}

TEST(TextCase, FullLowerCasing) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello World", "hello world"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // ÉTÉ → été
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},      // ΟΔΟΣ → οδος, final ς
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ → σα, not final
      {"\xC4\xB0", "i\xCC\x87"},                 // İ → i + U+0307 (root)
      {"I", "i"},                                // no Turkish dotless i
      {"\xE1\xBA\x9E", "\xC3\x9F"},              // ẞ → ß
      {"A\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::to_lower(c.in), c.out) << testing::PrintToString(std::string(c.in));
  }
}

TEST(TextSplit, Lines) {
  struct Case {
    std::string_view in;
    Lines out;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {"a\r\r\nb\r", {"a\r", "b"}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::lines(c.in), c.out) << testing::PrintToString(std::string(c.in));
  }
}

TEST(TextSplit, KeepsEmptyPieces) {
  EXPECT_EQ(qor::split("a,,b", ','), (Lines{"a", "", "b"}));
  EXPECT_EQ(qor::split(",a,", ','), (Lines{"", "a", ""}));
  EXPECT_EQ(qor::split("", ','), (Lines{""}));
  EXPECT_EQ(qor::split("abc", ','), (Lines{"abc"}));
  EXPECT_EQ(qor::split("a::b:c", "::"), (Lines{"a", "b:c"}));
  EXPECT_EQ(qor::split(":::", "::"), (Lines{"", ":"}));
  EXPECT_THROW(qor::split("abc", ""), qor::Panic);
}

TEST(TextClip, CutsLongTextAtACharacterBoundary) {
  struct Case {
    std::string_view text;
    std::size_t max;
    std::string_view clipped;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},  // not longer than the limit: whole, no mark
      {"abcd", 3, "abc…"},
      {"ab\u00e9", 3, "ab…"},  // "é" would be cut in half: left out
      {"\u00e9\u00e9", 2, "\u00e9…"},
      {"abc", 0, "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::clip_text(c.text, c.max), c.clipped) << c.text << " / " << c.max;
  }
  EXPECT_EQ(qor::clip_text(std::string(1'000'000, 'x'), 64), std::string(64, 'x') + "…");
}

}  // namespace
}  // namespace text_test
