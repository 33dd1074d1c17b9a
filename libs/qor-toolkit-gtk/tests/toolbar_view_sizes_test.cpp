/*
 * Checks the size arithmetic of a toolbar view with plain numbers, without widgets. One table caps
 * the least width of the bars at the width a window declares, where 0 means none declared; the
 * other splits a height between bars and content.
 */
#include "compat/toolbar_view_sizes.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qor_toolkit_gtk {
namespace {

TEST(ToolbarViewSizes, TheBarsAskAtMostTheWindowsDeclaredLeastWidth) {
  struct Case {
    std::string_view what;
    int bars_least;
    int declared;
    int least;
  };
  constexpr Case kCases[] = {
      {"bars wider than the declared least width", 352, 320, 320},
      {"bars narrower than it", 300, 320, 300},
      {"no declared least width", 352, 0, 352},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(top_bars_least_width(c.bars_least, c.declared), c.least) << c.what;
  }
}

TEST(ToolbarViewSizes, TheBarsTakeTheirNaturalHeightWhileTheContentKeepsItsLeast) {
  struct Case {
    std::string_view what;
    int height;
    int bars_least;
    int bars_natural;
    int content_least;
    ToolbarViewHeights heights;
  };
  // The content's least is set aside first and the bars get the rest, held between their least and
  // natural height: 145 - 100 leaves 45, while 120 - 100 would leave 20, so they keep 40. Content
  // stops at 0.
  constexpr Case kCases[] = {
      {"room for both", 640, 40, 47, 100, {47, 593}},
      {"the content's least takes from the bars' natural", 145, 40, 47, 100, {45, 100}},
      {"the bars keep their least", 120, 40, 47, 100, {40, 80}},
      {"too short for the bars", 30, 40, 47, 0, {40, 0}},
  };
  for (const Case& c : kCases) {
    const ToolbarViewHeights heights =
        split_toolbar_view_height(c.height, c.bars_least, c.bars_natural, c.content_least);
    EXPECT_EQ(heights.bars, c.heights.bars) << c.what;
    EXPECT_EQ(heights.content, c.heights.content) << c.what;
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk
