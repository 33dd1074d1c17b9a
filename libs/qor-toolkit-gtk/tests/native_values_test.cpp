// Canvas text lists: gradient stops and dash lengths.
#include "conversions/native_values.hpp"

#include <gtest/gtest.h>

namespace qor_toolkit_gtk::native_values_test {
namespace {

// A colour is read as hexadecimal and must fit 32 bits: nine digits pass when the first is 0,
// while 1ff00ff00 loses its stop. A single plus sign is accepted, so +ff gives 0x000000FF.
TEST(NativeValues, GradientStops) {
  struct Case {
    std::string_view text;
    std::vector<PaintStop> stops;
  };
  const Case cases[] = {
      {"0,ffff0000 1,ff0000ff", {{0, 0xFFFF0000}, {1, 0xFF0000FF}}},
      {"0,ffff0000  x 1,+ff", {{0, 0xFFFF0000}, {1, 0x000000FF}}},
      {"0.5,0ff00ff00", {{0.5, 0xFF00FF00}}},
      {"0.5,1ff00ff00", {}},
      {"0,+ 1,- 2,-1 3,++1 4,1,2 5, ,1 6,g", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_gradient_stops(c.text), c.stops);
  }
}

// A word that is no number drops out and its neighbours keep their order, so "4 a 2" gives 4 and
// 2.
TEST(NativeValues, DashLengths) {
  EXPECT_EQ(parse_dash_lengths("4 2"), (std::vector<double>{4, 2}));
  EXPECT_EQ(parse_dash_lengths("4 a 2"), (std::vector<double>{4, 2}));
  EXPECT_EQ(parse_dash_lengths("1.5  .5"), (std::vector<double>{1.5, 0.5}));
  EXPECT_TRUE(parse_dash_lengths("").empty());
}

}  // namespace
}  // namespace qor_toolkit_gtk::native_values_test
