/*
 * Checks how the names and members of gesture steps become input values: modifier names fold into
 * a set of three flags, and a scroll step resolves to an edge, an offset or no target.
 */
#include "qor_script_protocol/gesture_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gesture_input_test {
namespace {

using namespace qor_script_protocol;

TEST(Modifiers, FoldNamesIgnoringAsciiCase) {
  const auto fold = [](std::vector<std::string> names) { return parse_modifiers(names); };
  // "hyper" is not a known modifier and is skipped without an error, as is the empty name further
  // down.
  EXPECT_EQ(fold({"Shift", "CTRL", "hyper"}), (InputModifiers{true, true, false}));
  EXPECT_EQ(fold({"option"}), (InputModifiers{false, false, true}));
  EXPECT_EQ(fold({"cmd"}), (InputModifiers{false, true, false}));
  EXPECT_EQ(fold({"meta", "primary"}), (InputModifiers{false, true, false}));
  EXPECT_EQ(fold({"", "shift", "shift"}), (InputModifiers{true, false, false}));
  EXPECT_EQ(fold({}), InputModifiers{});
  // The flags are bits 1, 2 and 4 in member order, so alt and shift give 4 + 1 = 5.
  EXPECT_EQ(fold({"alt", "shift"}).bits(), 5);
  EXPECT_EQ(fold({"ctrl"}).bits(), 2);
}

TEST(ScrollTarget, ResolvesEdgeThenOffset) {
  const auto target = [](std::optional<std::string> edge, std::optional<double> x,
                         std::optional<double> y) {
    return scroll_target(step::ScrollTo{"s", std::move(edge), x, y});
  };
  // A named edge wins over an offset given with it.
  EXPECT_EQ(target("top", 10.0, std::nullopt).value(), ScrollTarget(scroll::Top{}));
  EXPECT_EQ(target("trailing", std::nullopt, std::nullopt).value(),
            ScrollTarget(scroll::Trailing{}));
  // The axis left out counts as 0.
  EXPECT_EQ(target(std::nullopt, std::nullopt, 200.0).value(),
            ScrollTarget(scroll::Offset{0, 200}));
  // No edge and no offset is a success that holds no target, unlike an unknown edge, which is an
  // error. Edge names are case-sensitive, so "Top" is refused.
  EXPECT_EQ(target(std::nullopt, std::nullopt, std::nullopt).value(), std::nullopt);
  EXPECT_EQ(target("Top", std::nullopt, std::nullopt).error(),
            R"(scroll_to: unknown edge "Top" (top|bottom|leading|trailing))");
}

}  // namespace
}  // namespace gesture_input_test
