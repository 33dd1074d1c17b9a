/*
 * Pins down what parse_inline_markdown yields for a source: the plain text left once the markers
 * are taken out, and the runs that style ranges of that text. brief() cuts the parsed runs down to
 * Brief values, so an expected result fits on one line and a mismatch prints readably. Fields that
 * Brief lacks, such as font and underline, are read from the LabelRun itself. The later tests feed
 * long or badly nested sources and check that the output stays bounded, that runs stay in order,
 * and that remembering failed spans changes nothing. The tests share only the constant font, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_core/markdown.hpp"

namespace qor_core::markdown_test {
namespace {

// A run in brief: range, and the four markdown flags plus the link target.
struct Brief {
  // Half-open byte offsets into the parsed text, not the source. In "é*ü*" the "é" takes two bytes
  // of UTF-8, so the run over "ü" is [2,4).
  std::size_t start, end;
  bool strong, emphasis, code, strike;
  std::string link;
  friend bool operator==(const Brief&, const Brief&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. Unset flags
// and an empty link print nothing, so a bold run over two bytes reads "[0,2) strong".
std::ostream& operator<<(std::ostream& os, const Brief& b) {
  return os << "[" << b.start << "," << b.end << ")" << (b.strong ? " strong" : "")
            << (b.emphasis ? " emphasis" : "") << (b.code ? " code" : "")
            << (b.strike ? " strike" : "") << (b.link.empty() ? "" : " link=" + b.link);
}

std::vector<Brief> brief(const InlineMarkdown& parsed) {
  std::vector<Brief> out;
  for (const LabelRun& run : parsed.runs) {
    // value_or("") makes a run without a link and a run with an empty target look the same here.
    // EmptyLinkTargetIsStillALink therefore tests the optional itself.
    out.push_back(Brief{run.start, run.end, run.style.weight == FontWeight::Bold, run.style.italic,
                        run.style.monospace, run.strike, run.link.value_or("")});
  }
  return out;
}

const Font kFont = Font::sized(15.0);

TEST(InlineMarkdown, NestedEmphasisInsideStrong) {
  const InlineMarkdown parsed = parse_inline_markdown("**a *b* c**", kFont);
  EXPECT_EQ(parsed.text, "a b c");
  // Runs do not nest: the strong range 0 to 5 is cut at 2 and 3, and the middle piece carries both
  // flags.
  EXPECT_EQ(brief(parsed), (std::vector<Brief>{{0, 2, true, false, false, false, ""},
                                               {2, 3, true, true, false, false, ""},
                                               {3, 5, true, false, false, false, ""}}));
}

TEST(InlineMarkdown, RunsCarryTheLabelFontAndFixedFields) {
  const InlineMarkdown parsed = parse_inline_markdown("**a**", kFont);
  // ASSERT rather than EXPECT, because runs[0] must not be read when the parser returned no run.
  ASSERT_EQ(parsed.runs.size(), 1u);
  const LabelRun& run = parsed.runs[0];
  EXPECT_EQ(run.style.font, kFont);
  EXPECT_EQ(run.style.scale, 1.0);
  EXPECT_FALSE(run.style.tabular_figures);
  EXPECT_FALSE(run.foreground);
  EXPECT_FALSE(run.background);
  EXPECT_FALSE(run.underline);
  EXPECT_EQ(run.style.weight, FontWeight::Bold);
}

TEST(InlineMarkdown, LinkIsColouredAndUnderlined) {
  const InlineMarkdown parsed = parse_inline_markdown("[x](u)", kFont);
  EXPECT_EQ(parsed.text, "x");
  ASSERT_EQ(parsed.runs.size(), 1u);
  const LabelRun& run = parsed.runs[0];
  EXPECT_EQ(run.link, "u");
  EXPECT_TRUE(run.underline);
  EXPECT_EQ(run.foreground, (Rgba{0.0, 0.478, 1.0, 1.0}));
  // A link by itself leaves the weight unset, so only strong markers give Bold.
  EXPECT_EQ(run.style.weight, FontWeight::Unset);
  EXPECT_EQ(run.start, 0u);
  EXPECT_EQ(run.end, 1u);
}

TEST(InlineMarkdown, Table) {
  struct Case {
    const char* source;
    const char* text;
    std::vector<Brief> runs;
  };
  // An empty run list means no styling came out of the source, as with the single tildes of "~a~"
  // or the mismatched ends of "**a__". A backslash goes only when it escapes a marker: "\*a" loses
  // it and "\a" keeps it. The row "[x]()" still expects a run, though all its brief fields are
  // blank.
  const std::vector<Case> cases = {
      // emphasis closes at the first asterisk of the double one
      {"*a **b** c*",
       "a b c",
       {{0, 2, false, true, false, false, ""},
        {2, 3, false, true, false, false, ""},
        {3, 5, false, true, false, false, ""}}},
      {"`a*b*`", "a*b*", {{0, 4, false, false, true, false, ""}}},
      {"`a\\`b`", "a`b", {{0, 3, false, false, true, false, ""}}},
      {"\\a", "\\a", {}},
      {"\\*a", "*a", {}},
      {"[a](b", "[a](b", {}},
      {"[a] (b)", "[a] (b)", {}},
      {"~a~", "~a~", {}},
      {"~~a~~", "a", {{0, 1, false, false, false, true, ""}}},
      {"__a__", "a", {{0, 1, true, false, false, false, ""}}},
      {"**a__", "**a__", {}},
      {"**a", "**a", {}},
      {"plain text", "plain text", {}},
      {"", "", {}},
      {"[](u)", "", {}},
      {"[x]()", "x", {{0, 1, false, false, false, false, ""}}},
      {"a[**b**](t) c", "ab c", {{1, 2, true, false, false, false, "t"}}},
      // a link's text must close at the "]" its target follows; a nested link is therefore
      // only a link of its own
      {"[*](a)* [b](in)](out)",
       "[](a) b](out)",
       {{1, 5, false, true, false, false, ""}, {6, 7, false, false, false, false, "in"}}},
      {"[a [b](in) c](out)", "[a b c](out)", {{3, 4, false, false, false, false, "in"}}},
      {"[x\\](y)](z)", "[x](y)](z)", {}},
      {"é*ü*", "éü", {{2, 4, false, true, false, false, ""}}},
  };
  for (const Case& c : cases) {
    const InlineMarkdown parsed = parse_inline_markdown(c.source, kFont);
    // EXPECT lets the loop go on after a failure, so the source is added to the message to tell
    // which row failed.
    EXPECT_EQ(parsed.text, c.text) << c.source;
    EXPECT_EQ(brief(parsed), c.runs) << c.source;
  }
}

TEST(InlineMarkdown, EmptyLinkTargetIsStillALink) {
  const InlineMarkdown parsed = parse_inline_markdown("[x]()", kFont);
  ASSERT_EQ(parsed.runs.size(), 1u);
  // An absent optional does not compare equal to "", so this fails if the empty target is dropped.
  EXPECT_EQ(parsed.runs[0].link, "");
  EXPECT_TRUE(parsed.runs[0].underline);
}

// Nested unclosed openers: each opener's failed span would otherwise be re-parsed once per
// enclosing opener. Finishing within the test time-out is the check.
TEST(InlineMarkdown, ManyNestedUnclosedBrackets) {
  const std::string source = std::string(40, '[') + "x](u)";
  const InlineMarkdown parsed = parse_inline_markdown(source, kFont);
  // Only the innermost "[" pairs with "](u)". The other 39 stay as text, which puts "x" at byte
  // 39.
  EXPECT_EQ(parsed.text, std::string(39, '[') + "x");
  EXPECT_EQ(brief(parsed), (std::vector<Brief>{{39, 40, false, false, false, false, "u"}}));
}

TEST(InlineMarkdown, ManyMixedUnclosedDelimiters) {
  std::string source;
  // Twelve copies of a 13-byte piece in which *, _, **, __ and ~~ all open but rarely close in
  // order, so many spans fail inside others.
  for (int i = 0; i < 12; ++i) source += "*a_a**a__a~~a";
  const InlineMarkdown parsed = parse_inline_markdown(source, kFont);
  EXPECT_EQ(parsed.text,
            "*aa**a_aaaa**aaa*aa**a_aa*aaaaa*aa**a_aaaa**aaa*aa**a_aa*aa*aaa*aa**a_aaaa**aaa*aa**"
            "a_aa*aa**a__aa");
  ASSERT_EQ(parsed.runs.size(), 38u);
  // In "*a_a**a__a" the first "_" closes at the first half of the "__", so the emphasis covers
  // "a**a", which is [2,6) once that opening "_" is gone.
  EXPECT_EQ(brief(parsed).front(), (Brief{2, 6, false, true, false, false, ""}));
  EXPECT_EQ(brief(parsed)[11], (Brief{29, 30, true, true, false, true, ""}));
  EXPECT_EQ(brief(parsed).back(), (Brief{90, 97, false, false, false, true, ""}));
}

// Remembering failed spans must not change any result.
TEST(InlineMarkdown, RememberingFailuresKeepsTheOutput) {
  const std::vector<std::string> sources = {
      "*a_a**a__a~~a*a_a**a__a~~a*a_a**a__a~~a*a_a**a__a~~a*a_a**a__a~~a*a_a**a__a~~a",
      "[[[x](u)",
      "**a *b* c** [l](t) `c*d` ~~s~~ _e_ __f__",
      "*a [b *c](d) e* f*",
      "[*](u)x*]",
      "[*](u)[*](u)[*](u)[*](u)[*](u)[*](u)[*](u)[*](u)",
      "__a **b__ c**",
      "`[x](y)` [`c`](t)",
      "*_*_**__**__~~`~~`",
  };
  for (const std::string& source : sources) {
    // Compares the whole parse results, not their briefs. The false makes the second call parse
    // without remembering failed spans.
    EXPECT_EQ(parse_inline_markdown(source, kFont),
              detail::parse_inline_markdown(source, kFont, false))
        << source;
  }
}

// A link text that ran on past its "](target)" used to make the parser go on from the ")" and
// write the rest again at every enclosing link: the output doubled with each level.
TEST(InlineMarkdown, LinkTextPastItsTargetIsNoLink) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += "[*](u)";
  const InlineMarkdown parsed = parse_inline_markdown(source, kFont);
  // The source is 300 times 6, or 1800 bytes. Doubling per level would pass that bound within a
  // few levels.
  EXPECT_LE(parsed.text.size(), source.size());
  // The two asterisks pair up around "](u)x" and vanish, which leaves the brackets with no link
  // between them.
  EXPECT_EQ(parse_inline_markdown("[*](u)x*]", kFont).text, "[](u)x]");
}

TEST(InlineMarkdown, DeepNestingStaysBoundedAndWellFormed) {
  const std::string source = std::string(5000, '*') + "a" + std::string(3, '[');
  const InlineMarkdown parsed = parse_inline_markdown(source, kFont);
  std::size_t previous_end = 0;
  for (const LabelRun& run : parsed.runs) {
    // Checks form, not exact content: runs are sorted, do not overlap, are never empty and end
    // within the text. Touching runs are allowed, so the end of one may equal the start of the
    // next.
    EXPECT_LE(previous_end, run.start);
    EXPECT_LT(run.start, run.end);
    EXPECT_LE(run.end, parsed.text.size());
    previous_end = run.end;
  }
}

}  // namespace
}  // namespace qor_core::markdown_test
