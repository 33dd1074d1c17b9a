// The rule that hides a three-pane split's sidebar when the split gets narrow.
#include "layout/native_sizing.hpp"

#include <gtest/gtest.h>

namespace qor_toolkit_gtk::native_sizing_test {
namespace {

TEST(SidebarCollapse, NarrowSetsBelowBothMinimaAndClearsWithHysteresis) {
  SidebarCollapse state;  // outer position 240
  struct Step {
    double width;
    bool changed;
    bool narrow;
  };
  // Main part minimum 300, sidebar minimum 200.
  const Step steps[] = {{600, false, false}, {501, false, false}, {500, true, true},
                        {0, false, true},    {-5, false, true},   {564, false, true},
                        {565, true, false},  {520, false, false}, {499, true, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.width);
    EXPECT_EQ(apply_sidebar_width(state, step.width, 300, 200), step.changed);
    EXPECT_EQ(state.narrow, step.narrow);
  }
  state.collapsed = true;
  EXPECT_FALSE(apply_sidebar_width(state, 900, 300, 200));
  EXPECT_TRUE(state.narrow);
}

}  // namespace
}  // namespace qor_toolkit_gtk::native_sizing_test
