// How row and slot nodes size and place their content, against a layout context that answers
// fixed native sizes and records what the content was offered.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "qor_core/layout.hpp"
#include "settings_gtk/settings_layouts.hpp"

namespace qor_piece_settings_test::settings_layouts_test {
namespace {

using qor_core::NodeId;
using qor_core::Rect;
using qor_core::Size;
using qor_core::SizeProposal;

// The native row measures `native` whatever it is offered; the control takes the width it is
// offered (else `control.width`) and is `control.height` high.
class FakeCtx final : public qor_core::LayoutCtx {
 public:
  // The tests change these sizes between calls on one context. With the defaults, the control's 30
  // is lower than the row's 40, so a row height of 42 can only come from the control plus its
  // margin.
  Size native{300, 40};
  Size control{50, 30};
  // A layout may measure the same child more than once, so the tests look at the last offer, not
  // at the number of offers.
  std::vector<SizeProposal> control_offers;
  std::vector<SizeProposal> native_offers;
  std::vector<Rect> placed;

  // Echoes an offered width back, so an answered size also reveals the offer; without one the
  // control reports 50.
  Size measure_child(NodeId, SizeProposal proposal) override {
    control_offers.push_back(proposal);
    return {proposal.width.value_or(control.width), control.height};
  }
  // Both ways of placing record into one list, so the tests do not depend on which of them a
  // layout uses.
  void place_child(NodeId, Rect rect) override { placed.push_back(rect); }
  void place_child_ltr(NodeId, Rect rect) override { placed.push_back(rect); }
  qor_core::LayoutHints child_hints(NodeId) override { return {}; }
  std::vector<NodeId> children(NodeId) override { return {}; }
  Size measure_native(SizeProposal proposal) override {
    native_offers.push_back(proposal);
    return native;
  }
  std::optional<double> child_baseline(NodeId, double, double) override { return std::nullopt; }
  void set_content_size(double, double) override {}
  double scrollbar_thickness(bool) override { return 0; }
  void report_overflow() override {}
};

// The number is arbitrary, as `FakeCtx` ignores the ids it is given.
const NodeId kControl = NodeId::from_bits(7);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The control gets the row's width less the native 300 and 24 of spacing. For 600 that leaves 276;
// for 350 it leaves 26, so the minimum of 160 wins. A NaN minimum drops out of the comparison,
// while an absent one means no width is offered at all. The row answers the width it was offered,
// or the sum of the parts if there was none.
TEST(RowLayout, OffersTheControlWhatTheRowLeavesButAtLeastItsMinimum) {
  const struct {
    const char* what;
    std::optional<double> minimum;
    std::optional<double> row_width;
    std::optional<double> offered;  // to the control
    double answered_width;
  } cases[] = {
      {"room for more than the minimum", 160, 600, 276, 600},
      {"too little room", 160, 350, 160, 350},
      {"no width offered to the row", 160, std::nullopt, 160, 300 + 160 + 24},
      {"a minimum that is not a number", kNaN, 600, 276, 600},
      {"no minimum: the control sizes itself", std::nullopt, 600, std::nullopt, 600},
  };
  for (const auto& c : cases) {
    FakeCtx ctx;
    const auto layout = qor_piece_settings::detail::row_layout(c.minimum, 1);
    const NodeId children[] = {kControl};
    const Size size = layout->measure(ctx, children, {c.row_width, std::nullopt});
    // The next check reads the last offer, which does not exist if the control was never measured.
    ASSERT_FALSE(ctx.control_offers.empty()) << c.what;
    EXPECT_EQ(ctx.control_offers.back().width, c.offered) << c.what;
    EXPECT_EQ(size.width, c.answered_width) << c.what;
    // The control's 30 and a vertical margin of 12 make 42, more than the native 40.
    EXPECT_EQ(size.height, 42) << c.what << ": the control and its margin are taller";
  }
}

// Without a child the spacing still counts: 200 plus 24 gives 224, and the height does not fall
// below 12 even when the native row reports 0.
TEST(RowLayout, ARowWithoutControlKeepsItsOwnWidthAndAMinimalHeight) {
  FakeCtx ctx;
  ctx.native = {200, 0};
  const auto layout = qor_piece_settings::detail::row_layout(160, 1);
  EXPECT_EQ(layout->measure(ctx, {}, {}), (Size{224, 12}));
  ctx.native = {200, 44};
  // With a height of 44 the native row exceeds the minimal 12 and sets the height itself; the
  // offered 500 becomes the width.
  EXPECT_EQ(layout->measure(ctx, {}, {500, std::nullopt}), (Size{500, 44}));
  EXPECT_EQ(ctx.native_offers.back().width, 488) << "the row is offered all but the margin";
  layout->place(ctx, {}, {0, 0, 500, 44});
  EXPECT_TRUE(ctx.placed.empty());
}

TEST(RowLayout, PlacesTheControlAtTheRowsEndCentredVertically) {
  FakeCtx ctx;
  const auto layout = qor_piece_settings::detail::row_layout(160, 1);
  const NodeId children[] = {kControl};
  layout->place(ctx, children, {0, 0, 600, 60});
  ASSERT_EQ(ctx.placed.size(), 1u);
  // The control ends 12 before the row's end: 600 - 12 - 276 = 312. Vertically, (60 - 30) / 2 =
  // 15.
  EXPECT_EQ(ctx.placed[0], (Rect{312, 15, 276, 30}));

  // A control wider than the row starts at the row's start, not before it.
  ctx.control = {900, 80};
  const auto natural = qor_piece_settings::detail::row_layout(std::nullopt, 1);
  natural->place(ctx, children, {0, 0, 600, 60});
  EXPECT_EQ(ctx.placed.back(), (Rect{0, 0, 900, 80}));
}

TEST(SlotLayout, FillSlotsTakeTheirAssignedWidthOthersTheirContentsSize) {
  // For a fill slot the assigned 250 wins over the offered 400, then the offer is used, then the
  // content's own 50. A control slot passes on neither width, so its content always sizes itself.
  const struct {
    const char* what;
    qor_piece_settings::SlotMode mode;
    std::optional<double> assigned;
    std::optional<double> offered;
    std::optional<double> content_offer;
    Size answer;
  } cases[] = {
      {"fill with an assigned width", qor_piece_settings::SlotMode::Fill, 250, 400, 250, {250, 30}},
      {"fill without one takes the offer",
       qor_piece_settings::SlotMode::Fill,
       std::nullopt,
       400,
       400,
       {400, 30}},
      {"fill with neither",
       qor_piece_settings::SlotMode::Fill,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {50, 30}},
      {"a control ignores the offer",
       qor_piece_settings::SlotMode::Control,
       250,
       400,
       std::nullopt,
       {50, 30}},
  };
  for (const auto& c : cases) {
    // The layout is handed the shared state, which is filled in before anything is measured.
    auto slot = std::make_shared<qor_piece_settings::SlotState>();
    slot->mode = c.mode;
    slot->assigned_width = c.assigned;
    FakeCtx ctx;
    const NodeId children[] = {kControl};
    const auto layout = qor_piece_settings::detail::slot_layout(slot);
    EXPECT_EQ(layout->measure(ctx, children, {c.offered, std::nullopt}), c.answer) << c.what;
    EXPECT_EQ(ctx.control_offers.back().width, c.content_offer) << c.what;
    // Placing ignores mode and measured size: the content gets the slot's whole rectangle.
    layout->place(ctx, children, {0, 0, 120, 40});
    EXPECT_EQ(ctx.placed.back(), (Rect{0, 0, 120, 40})) << c.what;
  }
  // Without content a slot still answers 1 by 1, even when it is offered 400, so it never
  // collapses to zero size.
  FakeCtx ctx;
  EXPECT_EQ(
      qor_piece_settings::detail::slot_layout(std::make_shared<qor_piece_settings::SlotState>())
          ->measure(ctx, {}, {400, std::nullopt}),
      (Size{1, 1}))
      << "an empty slot";
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_layouts_test
