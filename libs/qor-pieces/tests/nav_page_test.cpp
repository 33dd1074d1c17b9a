// The navigation page node: its layout of the first child, and the size reports that start a
// layout pass only when the size changed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "nav_pieces_test_support.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_testing/counting_layout.hpp"

namespace qor_pieces_test::nav_page_test {
namespace {

using qor_pieces::NavPage;
using qor_pieces::PageSizes;
// Row five of the size table needs a value that is unequal to itself, which no ordinary double is.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets one page built under the test's owner, with one counted child in it. Tests send
// size reports to the page node and then read two things: how often the child was placed, and what
// the shared `sizes` map holds for the page.
class NavPages : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    page = qor_reactive::with_owner(owner, [&] {
      return NavPage::build(root(), {.title = "Items", .role = qor_core::NavPageRole::SectionPage},
                            sizes);
    });
    // The probe fixes the child's size at 50 by 40, and the wrapper around it counts placements,
    // which is how a test sees that a layout pass ran.
    content = std::make_shared<qor_testing::CountingLayout>(
        std::make_shared<ProbeLayout>(qor_core::Size{50, 40}));
    qor_core::add_layout_node(page, content, {}, 0);
    // This pass runs before any test body, so tests take the count first and compare differences
    // instead of absolute numbers.
    qor_core::relayout();
  }
  int passes() const { return content->places; }
  void report(double width, double height) {
    qor_core::dispatch_event(page.bits(), qor_core::TreeEvent::Resized{width, height});
  }

  std::shared_ptr<qor::BorrowCell<PageSizes>> sizes =
      std::make_shared<qor::BorrowCell<PageSizes>>();
  std::shared_ptr<qor_testing::CountingLayout> content;
  NodeId page;
};

// A page lays out its first child only. The second child is added behind it with a counter of its
// own, and that counter has to stay at zero.
TEST_F(NavPages, TheFirstChildSitsAtTheOriginWithItsSizeAndLaterOnesAreNotPlaced) {
  const NodeId first = *qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(page); });
  auto second_layout = std::make_shared<qor_testing::CountingLayout>(
      std::make_shared<ProbeLayout>(qor_core::Size{10, 10}));
  qor_core::add_layout_node(page, second_layout, {}, 0);
  EXPECT_EQ(frame(first), (qor_core::Rect{0, 0, 50, 40}));
  EXPECT_EQ(second_layout->places, 0);
}

// The rows build on each other, since each report is compared with the size the row before it
// stored. 300 by 200 costs one pass the first time and none when repeated, so reordering the rows
// changes the expected counts.
TEST_F(NavPages, ASizeReportLaysOutOnlyWhenTheSizeChanged) {
  struct Step {
    double width;
    double height;
    int passes;
  } const steps[] = {
      {300, 200, 1},   // first report
      {300, 200, 0},   // the same again
      {310, 200, 1},   // a new width
      {310, 220, 1},   // a new height
      {kNaN, 220, 1},  // a NaN never matches the stored size
      {kNaN, 220, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.width << " x " << step.height);
    const int before = passes();
    report(step.width, step.height);
    EXPECT_EQ(passes() - before, step.passes);
    const qor_core::Size stored = sizes->borrow()->at(page);
    // NaN compares unequal to itself, so a plain equality check would fail on the last two rows
    // even though the NaN was stored.
    EXPECT_TRUE(stored.width == step.width || (std::isnan(stored.width) && std::isnan(step.width)));
    EXPECT_EQ(stored.height, step.height);
  }
}

// The page's owner is disposed before the report. `sizes` is also held by the fixture, so the map
// can still be read afterwards and must be empty. A fresh owner takes the old one's place in the
// fixture.
TEST_F(NavPages, ReportsAfterTheBuildingOwnerIsGoneChangeNothing) {
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  const int before = passes();
  report(300, 200);
  EXPECT_EQ(passes(), before);
  EXPECT_TRUE(sizes->borrow()->empty());
}

TEST_F(NavPages, OtherEventsAreIgnored) {
  const int before = passes();
  qor_core::dispatch_event(page.bits(), qor_core::TreeEvent::NavigationBack{true});
  EXPECT_EQ(passes(), before);
  EXPECT_TRUE(sizes->borrow()->empty());
}

}  // namespace
}  // namespace qor_pieces_test::nav_page_test
