// The pure rules of input handling: alert answers, resize edges, scroll steps and values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input/alert_responses.hpp"
#include "input/gestures.hpp"
#include "input/row_scrolling.hpp"
#include "input/signal_events.hpp"
#include "input/window_edges.hpp"

namespace qor_toolkit_gtk::input_tables_test {
namespace {

using qor_core::PresentationAnswer;

// The cast keeps the 64 bits and wraps modulo 2^64, so number(-12) is 18446744073709551604.
// Negative answers therefore compare equal only if the code under test stores signed numbers the
// same way.
PresentationAnswer number(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// An id counts as a number when an optional sign and decimal digits fill the whole string and the
// value fits a signed 64-bit integer. Both ends of that range parse, and one step past either end
// gives the empty answer rather than a wrapped or clamped number.
TEST(AlertAnswers, NumberedResponses) {
  const struct {
    const char* id;
    PresentationAnswer answer;
  } cases[] = {
      {"-12", number(-12)},
      {"12", number(12)},
      {"+7", number(7)},
      {"0", number(0)},
      {"9223372036854775807", number(9223372036854775807)},
      {"-9223372036854775808", number(std::numeric_limits<std::int64_t>::min())},
      {"+", std::monostate{}},
      {"-", std::monostate{}},
      {"", std::monostate{}},
      {"12a", std::monostate{}},
      {" 12", std::monostate{}},
      {"cancel", std::monostate{}},
      {"9223372036854775808", std::monostate{}},
      {"-9223372036854775809", std::monostate{}},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_response_answer(c.id), c.answer) << c.id;
}

// The id must be exactly "ok", in lower case, for the text to be returned. An empty text is still
// an answer, a string of length zero, and stays distinct from the default answer that the other
// ids give.
TEST(AlertAnswers, TextResponses) {
  EXPECT_EQ(text_response_answer("ok", "typed"), PresentationAnswer{std::string("typed")});
  EXPECT_EQ(text_response_answer("ok", ""), PresentationAnswer{std::string()});
  EXPECT_EQ(text_response_answer("cancel", "typed"), PresentationAnswer{});
  EXPECT_EQ(text_response_answer("OK", "typed"), PresentationAnswer{});
}

// The border is six pixels deep and its inner limit is exclusive: 5.9 is still north, while 6,6
// and 394,294 (400 - 6, 300 - 6) already lie inside. Where two borders overlap, the corner wins
// over either side.
TEST(ResizeEdges, ZonesOfA400By300Window) {
  const struct {
    double x, y;
    std::optional<GdkSurfaceEdge> edge;
  } cases[] = {
      {3, 3, GDK_SURFACE_EDGE_NORTH_WEST},
      {397, 3, GDK_SURFACE_EDGE_NORTH_EAST},
      {200, 5.9, GDK_SURFACE_EDGE_NORTH},
      {3, 297, GDK_SURFACE_EDGE_SOUTH_WEST},
      {397, 297, GDK_SURFACE_EDGE_SOUTH_EAST},
      {200, 295, GDK_SURFACE_EDGE_SOUTH},
      {0, 150, GDK_SURFACE_EDGE_WEST},
      {399, 150, GDK_SURFACE_EDGE_EAST},
      {6, 6, std::nullopt},
      {394, 294, std::nullopt},
      {200, 150, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resize_edge_at(c.x, c.y, 400, 300), c.edge) << c.x << "," << c.y;
  }
  EXPECT_EQ(resize_cursor_name(GDK_SURFACE_EDGE_NORTH_WEST), "nw-resize");
  EXPECT_EQ(resize_cursor_name(GDK_SURFACE_EDGE_NORTH_EAST), "ne-resize");
  EXPECT_EQ(resize_cursor_name(GDK_SURFACE_EDGE_SOUTH_EAST), "se-resize");
}

// The frame's flags are positional: the fixed window clears the third value, the maximized one
// sets the fourth and the fullscreen one the fifth. The normal frame relies on their defaults,
// which must allow resizing.
TEST(ResizeEdges, OnlyResizableWindowsInTheirNormalStateResize) {
  const WindowFrame normal{400, 300};
  EXPECT_EQ(press_edge(normal, 397, 3), GDK_SURFACE_EDGE_NORTH_EAST);
  EXPECT_EQ(cursor_edge(normal, 397, 3), GDK_SURFACE_EDGE_NORTH_EAST);

  const WindowFrame maximized{400, 300, true, true, false};
  const WindowFrame fixed{400, 300, false, false, false};
  const WindowFrame fullscreen{400, 300, true, false, true};
  EXPECT_EQ(press_edge(maximized, 397, 3), std::nullopt);
  EXPECT_EQ(cursor_edge(maximized, 397, 3), std::nullopt);
  EXPECT_EQ(press_edge(fixed, 397, 3), std::nullopt);
  EXPECT_EQ(press_edge(fullscreen, 397, 3), std::nullopt);
  // The two functions differ here: a fullscreen window ignores the press but still reports the
  // edge for the cursor.
  EXPECT_EQ(cursor_edge(fullscreen, 397, 3), GDK_SURFACE_EDGE_NORTH_EAST);
}

// The step is left alone when the vertical part is at least as large as the horizontal one,
// whatever the signs. A tie such as 2,-2 and a step of nothing are left too; -3,1 is taken.
TEST(ScrollRules, HorizontalOnlyControllersLeaveMostlyVerticalSteps) {
  EXPECT_TRUE(leaves_vertical_scroll(0, 1));
  EXPECT_TRUE(leaves_vertical_scroll(2, -2));
  EXPECT_TRUE(leaves_vertical_scroll(0, 0));
  EXPECT_FALSE(leaves_vertical_scroll(-3, 1));
  // Panning negates the scroll deltas, so 3 becomes -3. The zero turns into -0.0, which compares
  // equal to 0.0.
  EXPECT_EQ(scroll_step(0, 3, GDK_SCROLL_UNIT_SURFACE),
            (qor_core::TreeEvent::Panned{-0.0, -3, 0, 0, 1}));
}

TEST(ScrollRules, GestureFamilies) {
  using qor_core::GestureKind;
  for (GestureKind own :
       {GestureKind::Drag, GestureKind::Hover, GestureKind::Pinch, GestureKind::Pan}) {
    EXPECT_EQ(gesture_family(own), own) << static_cast<int>(own);
  }
  // Values without an enumerator, such as 6 and 255, must fall back to Tap just like the named
  // kinds that have no family of their own.
  for (GestureKind other :
       {GestureKind::Tap, GestureKind::LongPress, GestureKind{6}, GestureKind{255}}) {
    EXPECT_EQ(gesture_family(other), GestureKind::Tap) << static_cast<int>(other);
  }
}

// The first case is 500 + 20 - 100 = 420. The same sum for the tall item would give 600 and hide
// its start, so the start at 100 is used instead.
TEST(ScrollRules, RevealValues) {
  // value, page, start, length → new value (before the adjustment's own clamping)
  EXPECT_EQ(reveal_value(0, 100, 500, 20), 420);    // below: its bottom edge shows
  EXPECT_EQ(reveal_value(0, 100, 100, 600), 100);   // taller than the page: its top wins
  EXPECT_EQ(reveal_value(100, 100, 120, 10), 100);  // already visible
  EXPECT_EQ(reveal_value(300, 100, 50, 10), 50);    // above
}

// While the third argument is below the fourth, the step waits through count 3 and applies at 4;
// once it is larger, the step applies at count 1. A second argument of 0 blocks both and ends in
// GiveUp at count 60.
TEST(ScrollRules, RowScrollSteps) {
  EXPECT_EQ(row_scroll_step(1, 10, 100, 200), RowScrollStep::Wait);
  EXPECT_EQ(row_scroll_step(3, 10, 100, 200), RowScrollStep::Wait);
  EXPECT_EQ(row_scroll_step(4, 10, 100, 200), RowScrollStep::Apply);
  EXPECT_EQ(row_scroll_step(1, 10, 300, 200), RowScrollStep::Apply);
  EXPECT_EQ(row_scroll_step(59, 0, 300, 200), RowScrollStep::Wait);
  EXPECT_EQ(row_scroll_step(60, 0, 300, 200), RowScrollStep::GiveUp);
}

// The value is upper / rows * row, here 1000 / 10 * 3 = 300, with the row held to the last one and
// the result held between 0 and upper - page.
TEST(ScrollRules, TreeRowValuesNeverDivideByZero) {
  const double nan = std::nan("");
  EXPECT_EQ(tree_row_scroll_value(1000, 100, 10, 3), 300);
  EXPECT_EQ(tree_row_scroll_value(1000, 100, 10, 9), 900);
  EXPECT_EQ(tree_row_scroll_value(1000, 300, 10, 9), 700);   // capped at upper − page
  EXPECT_EQ(tree_row_scroll_value(100, 300, 10, 9), 0);      // a page taller than the content
  EXPECT_EQ(tree_row_scroll_value(1000, 100, 10, 50), 900);  // past the end: the last row
  // With no rows, or no row to show, there is no value at all, so the division by the row count is
  // not reached.
  EXPECT_EQ(tree_row_scroll_value(1000, 100, 0, 0), std::nullopt);
  EXPECT_EQ(tree_row_scroll_value(1000, 100, 10, std::nullopt), std::nullopt);
  // A NaN that leaked through would fail these checks, since it equals nothing. A NaN upper gives
  // 0, and a NaN page leaves the row's own 300 uncapped.
  EXPECT_EQ(tree_row_scroll_value(nan, 100, 10, 3), 0);
  EXPECT_EQ(tree_row_scroll_value(1000, nan, 10, 3), 300);
}

}  // namespace
}  // namespace qor_toolkit_gtk::input_tables_test
