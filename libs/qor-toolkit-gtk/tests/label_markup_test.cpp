/*
 * Compares the exact markup string that build_pango_markup returns for a text and a list of styled
 * runs. Each test builds its runs with run(), sets style fields on them and passes them through
 * markup(), so the order of tags and attributes is checked along with their presence. Offsets
 * count bytes and the end is exclusive. No widget is created and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "text/label_markup.hpp"

namespace qor_toolkit_gtk::label_markup_test {
namespace {

using qor_core::LabelRun;

LabelRun run(std::size_t start, std::size_t end) {
  LabelRun r;
  r.start = start;
  r.end = end;
  return r;
}

std::string markup(std::string_view text, std::vector<LabelRun> runs, double base = 13.0) {
  return build_pango_markup(text, runs, base);
}

TEST(LabelMarkup, EscapesText) {
  EXPECT_EQ(markup("a<b", {}), "a&lt;b");
  EXPECT_EQ(markup("Tom & \"Jerry's\" >\nnext", {}),
            "Tom &amp; &quot;Jerry&#39;s&quot; &gt;\nnext");
}

TEST(LabelMarkup, TagsAndSpans) {
  LabelRun italic = run(1, 2);
  italic.style.italic = true;
  EXPECT_EQ(markup("abc", {italic}), "a<i>b</i>c");

  LabelRun scaled = run(0, 1);
  // Pango sizes are 1024ths of a point: 13 × 1.25 × 1024 = 16640.
  scaled.style.scale = 1.25;
  EXPECT_EQ(markup("x", {scaled}), R"(<span size="16640">x</span>)");
  // 13 × 0.0001 × 1024 is about 1.3, so the size is raised to one point, 1024. NaN ends at the
  // same floor.
  scaled.style.scale = 0.0001;
  EXPECT_EQ(markup("x", {scaled}), R"(<span size="1024">x</span>)");
  scaled.style.scale = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(markup("x", {scaled}), R"(<span size="1024">x</span>)");
  scaled.style.scale = 2.0;
  // 20 × 2 × 1024 = 40960: the scale still multiplies the explicit size.
  scaled.style.font = qor_core::Font::sized(20.0);  // an explicit size wins over the base
  EXPECT_EQ(markup("x", {scaled}), R"(<span size="40960">x</span>)");

  LabelRun medium = run(0, 1);
  medium.style.weight = qor_core::FontWeight::Medium;  // 500
  EXPECT_EQ(markup("x", {medium}), "x");
  medium.style.weight = qor_core::FontWeight::Semibold;  // 600
  EXPECT_EQ(markup("x", {medium}), "<b>x</b>");

  LabelRun all = run(0, 1);
  all.link = "https://a.example/?q=1&r=<2>";
  // Channels are clamped to 0..1 and cut, not rounded: 0.5 × 255 = 127.5 gives 7f, and -1 gives
  // 00.
  all.foreground = qor_core::Rgba{1.0, 0.5, -1.0, 1.0};
  // NaN counts as 0 and 2.0 as 1, which gives 00ff00.
  all.background = qor_core::Rgba{std::nan(""), 2.0, 0.0, 1.0};
  all.style.monospace = true;
  all.style.weight = qor_core::FontWeight::Black;
  all.style.italic = true;
  all.underline = true;
  all.strike = true;
  EXPECT_EQ(markup("x", {all}),
            R"(<a href="https://a.example/?q=1&amp;r=&lt;2&gt;">)"
            R"(<span foreground="#ff7f00" background="#00ff00" font_family="monospace">)"
            R"(<b><i><u><s>x</s></u></i></b></span></a>)");
}

TEST(LabelMarkup, LinkAloneIsOnlyAnAnchor) {
  LabelRun link = run(0, 2);
  link.link = "u";
  EXPECT_EQ(markup("ab", {link}), R"(<a href="u">ab</a>)");
}

TEST(LabelMarkup, RunTextIsEscaped) {
  LabelRun bold = run(0, 3);
  bold.style.weight = qor_core::FontWeight::Bold;
  EXPECT_EQ(markup("<&>", {bold}), "<b>&lt;&amp;&gt;</b>");
}

TEST(LabelMarkup, InvalidRunsAreSkipped) {
  LabelRun italic = run(1, 2);  // ends inside "é"
  italic.style.italic = true;
  EXPECT_EQ(markup("aéb", {italic}), "aéb");
  LabelRun reversed = run(2, 1);
  reversed.style.italic = true;
  EXPECT_EQ(markup("abc", {reversed}), "abc");
  LabelRun past = run(1, 9);
  past.style.italic = true;
  EXPECT_EQ(markup("abc", {past}), "abc");
}

// An overlapping run would write its text a second time.
TEST(LabelMarkup, OverlappingRunIsSkipped) {
  LabelRun first = run(0, 3);
  first.style.italic = true;
  // Starts at 2, before the first run's end at 3, so it is dropped whole: "d" comes out without a
  // strike, and the run at 4 still applies.
  LabelRun overlap = run(2, 4);
  overlap.strike = true;
  LabelRun after = run(4, 5);
  after.underline = true;
  EXPECT_EQ(markup("abcde", {first, overlap, after}), "<i>abc</i>d<u>e</u>");
}

}  // namespace
}  // namespace qor_toolkit_gtk::label_markup_test
