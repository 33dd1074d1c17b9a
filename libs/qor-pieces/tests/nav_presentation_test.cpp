// The navigation view's presentation choice over backend answers, wishes and window sizes, and
// the choice of its sidebar's form.

#include <gtest/gtest.h>

#include "qor_pieces/nav/nav_presentation.hpp"

namespace qor_pieces::nav_presentation_test {
namespace {

using qor_core::SizeClass;
using qor_core::SupportLevel;
using P = NavPresentation;
// The three levels run from full support down to none. The short names keep the tables below
// readable.
constexpr SupportLevel k0 = SupportLevel::Supported;
constexpr SupportLevel k1 = SupportLevel::SupportedWithLimits;
constexpr SupportLevel k2 = SupportLevel::Unsupported;

// The height class stays at 1 because the tables vary only the width.
SizeClass width(std::uint8_t w) { return SizeClass{1, w}; }
// A default size class stands for a window whose size is not known yet.
constexpr SizeClass kUnknown{};

// The GTK backend's answers.
NavSupport gtk() { return NavSupport{}; }

// A backend that follows the window with an effect of the view.
NavSupport adaptive_mock() {
  // Starts from the same defaults as the GTK answers, so a field not set here keeps the GTK value.
  NavSupport s;
  s.split = k0;
  s.tabs = k0;
  s.tabs_adaptive = k0;
  s.represent = k0;
  return s;
}

// Without adaptive tabs in the backend, that style and the sidebar style both end side by side for
// each width tried, the unknown one included. Only the plain tabs style gives tabs. The view then
// neither follows the window nor takes presentation events.
TEST(NavPresentationChoice, TheGtkAnswersGiveSideBySideWhateverTheWindow) {
  for (SizeClass size : {kUnknown, width(0), width(1), width(3)}) {
    for (NavStyle style : {NavStyle::AdaptiveTabs, NavStyle::Sidebar}) {
      const PresentationChoice choice = choose_presentation(P::Automatic, style, gtk(), size);
      // The first value is the presentation the view uses, the second the hint for the backend.
      // Here they agree.
      EXPECT_EQ(choice, (PresentationChoice{P::SideBySide, P::SideBySide}));
    }
  }
  EXPECT_EQ(choose_presentation(P::Automatic, NavStyle::Tabs, gtk(), kUnknown).presentation,
            P::Tabs);
  EXPECT_FALSE(follows_size_class(P::Automatic, gtk()));
  EXPECT_FALSE(takes_presentation_events(gtk()));
}

// Width class 0 gives tabs, 1 gives medium tabs, and 2 and 4 give side by side. An unknown size is
// treated like a wide window, so a view built before the first report does not start out narrow.
TEST(NavPresentationChoice, AnAdaptiveBackendChoosesByTheWidthClass) {
  struct Case {
    SizeClass size;
    P expected;
  } const cases[] = {
      {width(0), P::Tabs},       {width(1), P::MediumTabs}, {width(2), P::SideBySide},
      {width(4), P::SideBySide}, {kUnknown, P::SideBySide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.size.height) << "/" << int(c.size.width));
    EXPECT_EQ(choose_presentation(P::Automatic, NavStyle::AdaptiveTabs, adaptive_mock(), c.size)
                  .presentation,
              c.expected);
  }
  // Following the window needs both an automatic wish and a backend that leaves the choice to the
  // view; a fixed wish is never revised by a resize.
  EXPECT_TRUE(follows_size_class(P::Automatic, adaptive_mock()));
  EXPECT_FALSE(follows_size_class(P::SideBySide, adaptive_mock()));

  // Without adaptive tabs the narrow case stacks.
  NavSupport stacked = adaptive_mock();
  // Only this one answer differs from the case above, where width class 0 gave tabs.
  stacked.tabs_adaptive = k2;
  EXPECT_EQ(
      choose_presentation(P::Automatic, NavStyle::AdaptiveTabs, stacked, width(0)).presentation,
      P::Stacked);
  // The sidebar family stacks only on a narrow window it knows of.
  EXPECT_EQ(
      choose_presentation(P::Automatic, NavStyle::Sidebar, adaptive_mock(), width(0)).presentation,
      P::Stacked);
  EXPECT_EQ(
      choose_presentation(P::Automatic, NavStyle::Sidebar, adaptive_mock(), kUnknown).presentation,
      P::SideBySide);
}

// A wish for tabs falls back to side by side, and to stacked when there is no split either. A wish
// for side by side without a split goes straight to stacked, even where tabs are supported.
// Stacked needs no support at all.
TEST(NavPresentationChoice, AWishTheBackendCannotShowFallsBack) {
  struct Case {
    const char* name;
    P wish;
    SupportLevel split;
    SupportLevel tabs;
    P expected;
  } const cases[] = {
      {"tabs without tabs, split supported", P::Tabs, k0, k2, P::SideBySide},
      {"tabs without tabs or split", P::Tabs, k2, k2, P::Stacked},
      {"medium tabs without tabs", P::MediumTabs, k0, k2, P::SideBySide},
      {"tabs with tabs", P::Tabs, k2, k0, P::Tabs},
      {"side by side without split", P::SideBySide, k2, k0, P::Stacked},
      {"stacked", P::Stacked, k0, k0, P::Stacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row overrides just the split and tabs answers, so the rows do not affect each other.
    NavSupport support = gtk();
    support.split = c.split;
    support.tabs = c.tabs;
    EXPECT_EQ(choose_presentation(c.wish, NavStyle::Sidebar, support, kUnknown).presentation,
              c.expected);
  }
  // Adaptive tabs without tab support count as the sidebar family.
  NavSupport no_tabs = adaptive_mock();
  // Adaptive tabs stay supported here, yet width class 0 stacks, because the plain tabs answer is
  // what counts first.
  no_tabs.tabs = k2;
  EXPECT_EQ(
      choose_presentation(P::Automatic, NavStyle::AdaptiveTabs, no_tabs, width(0)).presentation,
      P::Stacked);
}

// Limited support for `represent` hands the switching to the backend: the view takes its events
// and stops following the size class. Width class 3 would give side by side on the adaptive
// backend above, but here the style alone decides and the result is tabs.
TEST(NavPresentationChoice, ABackendThatReportsItsPresentationGetsAHint) {
  NavSupport reports = adaptive_mock();
  reports.represent = k1;
  EXPECT_TRUE(takes_presentation_events(reports));
  EXPECT_FALSE(follows_size_class(P::Automatic, reports));
  // Adaptive tabs supported: tabs, in the presentation and the hint.
  EXPECT_EQ(choose_presentation(P::Automatic, NavStyle::AdaptiveTabs, reports, width(3)),
            (PresentationChoice{P::Tabs, P::Tabs}));
  // The sidebar family: the hint is side by side, the mode stays the window's.
  EXPECT_EQ(choose_presentation(P::Automatic, NavStyle::Sidebar, reports, width(0)),
            (PresentationChoice{P::Stacked, P::SideBySide}));
  // A fixed wish takes no hint.
  EXPECT_EQ(choose_presentation(P::Stacked, NavStyle::AdaptiveTabs, reports, width(3)),
            (PresentationChoice{P::Stacked, P::Stacked}));
}

// Full reorder support keeps the menu and limited support needs the list form, both under the same
// id. Without support an arrangement changes nothing compared with the first row. A tree wins over
// an arrangement even when reordering is fully supported, and its last value is false.
TEST(NavSidebarChoice, TheFormAndIdFollowTheConfigurationAndTheBackend) {
  struct Case {
    const char* name;
    bool tree;
    bool arrangement;
    SupportLevel reorder;
    SidebarChoice expected;
  } const cases[] = {
      {"no arrangement", false, false, k1, {SidebarForm::Menu, "nav_menu", false}},
      {"reordered in the menu", false, true, k0, {SidebarForm::Menu, "nav_reorder_list", true}},
      {"reordered through a list", false, true, k1, {SidebarForm::List, "nav_reorder_list", true}},
      {"no native reordering", false, true, k2, {SidebarForm::Menu, "nav_menu", false}},
      {"a tree", true, true, k0, {SidebarForm::Tree, "nav_sections", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_sidebar(c.tree, c.arrangement, c.reorder), c.expected);
  }
}

}  // namespace
}  // namespace qor_pieces::nav_presentation_test
