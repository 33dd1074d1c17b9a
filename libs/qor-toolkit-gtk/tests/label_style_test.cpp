// A label's style as one Pango span.
#include "text/label_style.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace qor_toolkit_gtk::label_style_test {
namespace {

// The outer span's opening tag, up to and including the first '>'. With no '>' in the markup, npos
// + 1 wraps to 0 and the result is empty, so the comparison fails instead of throwing.
std::string open_tag(const LabelStyle& style) {
  const std::string markup = label_markup("x", {}, style);
  return markup.substr(0, markup.find('>') + 1);
}

TEST(LabelStyleMarkup, AttributesTable) {
  struct Case {
    const char* what;
    LabelStyle style;
    std::string tag;
  };
  LabelStyle colour;
  // Rounded here: 0.5 × 255 = 127.5 gives 80, where a run's colour gives 7f.
  colour.color = qor_core::Rgba{1, 0, 0.5, 1};
  LabelStyle half = colour;
  // Alpha is scaled to 16 bits and cut: 0.5 × 65535 = 32767.5 gives 32767.
  half.color->alpha = 0.5;
  LabelStyle clear = colour;
  // Pango's alpha attribute starts at 1, so a fully clear colour is written as 1.
  clear.color->alpha = 0;
  LabelStyle headline;
  headline.text_style = qor_core::TextStyleKind::BodyStrong;
  LabelStyle headline_light = headline;
  // An explicit weight replaces the 600 that BodyStrong brings.
  headline_light.weight = qor_core::FontWeight::UltraLight;
  LabelStyle mono_custom;
  mono_custom.text_style = qor_core::TextStyleKind::CustomFamily;
  mono_custom.custom_family = "Serif";
  // Monospace wins over the named family, and with no custom size set the base of 13 points stays:
  // 13 × 1024 = 13312.
  mono_custom.monospace = true;
  LabelStyle quoted;
  quoted.text_style = qor_core::TextStyleKind::CustomFamily;
  quoted.custom_size = 20;
  // Unescaped, the quote would end the attribute value early.
  quoted.custom_family = "A\"B<C";
  LabelStyle huge;
  huge.text_style = qor_core::TextStyleKind::CustomSize;
  // 1e12 × 1024 does not fit in an int, so the size stops at the largest one, 2147483647.
  huge.custom_size = 1e12;
  huge.italic = true;
  huge.tabular_figures = true;
  LabelStyle nan_size;
  nan_size.text_style = qor_core::TextStyleKind::CustomSize;
  nan_size.custom_size = std::nan("");
  const Case cases[] = {
      {"colour", colour, R"(<span size="13312" weight="400" foreground="#ff0080">)"},
      {"alpha", half, R"(<span size="13312" weight="400" foreground="#ff0080" alpha="32767">)"},
      {"alpha 0 raised to 1", clear,
       R"(<span size="13312" weight="400" foreground="#ff0080" alpha="1">)"},
      {"style 4", headline, R"(<span size="13312" weight="600">)"},
      {"style 4 light", headline_light, R"(<span size="13312" weight="200">)"},
      {"monospace over custom family", mono_custom,
       R"(<span font_family="monospace" size="13312" weight="400">)"},
      {"family escaped", quoted, R"(<span font_family="A&quot;B&lt;C" size="20480" weight="400">)"},
      {"size saturates", huge,
       R"(<span size="2147483647" weight="400" style="italic" font_features="tnum 1">)"},
      {"NaN size", nan_size, R"(<span size="0" weight="400">)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open_tag(c.style), c.tag);
  }
}

// A run's scale multiplies the size of the label's own style, not the 13-point base: Caption is 10
// points, so 10 × 2 × 1024 = 20480. The text after the run is escaped inside the outer span.
TEST(LabelStyleMarkup, RunsUseTheStyleSize) {
  LabelStyle small;
  small.text_style = qor_core::TextStyleKind::Caption;
  qor_core::LabelRun run;
  run.start = 0;
  run.end = 1;
  run.style.scale = 2.0;
  const std::vector<qor_core::LabelRun> runs{run};
  EXPECT_EQ(label_markup("a&", runs, small),
            R"(<span size="10240" weight="400"><span size="20480">a</span>&amp;</span>)");
}

TEST(LabelStyleMarkup, PangoWeights) {
  using qor_core::FontWeight;
  // UltraLight is 200 and Thin 100, so the two must not be swapped, and Unset falls back to the
  // regular 400.
  const std::pair<FontWeight, int> cases[] = {
      {FontWeight::UltraLight, 200}, {FontWeight::Thin, 100},    {FontWeight::Light, 300},
      {FontWeight::Regular, 400},    {FontWeight::Medium, 500},  {FontWeight::Semibold, 600},
      {FontWeight::Bold, 700},       {FontWeight::Heavy, 900},   {FontWeight::Black, 1000},
      {FontWeight::Unset, 400}};
  for (const auto& [weight, pango] : cases) {
    EXPECT_EQ(pango_weight_of(weight), pango) << static_cast<int>(weight);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::label_style_test
