/*
 * Decides how a navigation view and its sidebar are shown, from the application's wish, the style
 * and what the backend supports. `ask` takes one snapshot of the support levels, and the choosing
 * functions work from that snapshot without touching the tree. A style becomes a layout family
 * first, and wish, family and width then give the mode.
 */
#include "qor_pieces/nav/nav_presentation.hpp"

#include "qor_core/backend.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"

namespace qor_pieces {
namespace {

using qor_core::SupportLevel;
using P = NavPresentation;

constexpr bool unsupported(SupportLevel level) { return level == SupportLevel::Unsupported; }
constexpr bool supported(SupportLevel level) { return level == SupportLevel::Supported; }

// A fixed side-by-side wish, or the fallback of a tab wish the backend cannot show.
P side_by_side_or_stacked(const NavSupport& support) {
  return supported(support.split) ? P::SideBySide : P::Stacked;
}

// The layout family as the rules read it: adaptive tabs without tab support count as a sidebar.
std::uint8_t family_of(NavStyle style, const NavSupport& support) {
  // The enumerator's number is the family, so the order of `NavStyle` matters to the comparisons
  // with 1 and 2 below.
  const auto family = static_cast<std::uint8_t>(style);
  if (style == NavStyle::AdaptiveTabs && unsupported(support.tabs)) return 2;
  return family;
}

// Family 1 is tabs whatever the backend supports, 2 and up is a sidebar, and 0 goes by width. With
// split, `represent` and adaptive tabs supported, family 0 gives tabs at width 0, medium tabs at
// width 1 and side by side above. Split support with limits counts as no split.
P automatic_mode(std::uint8_t family, const NavSupport& support, qor_core::SizeClass size) {
  const P narrow_tabs = unsupported(support.tabs_adaptive) ? P::Stacked : P::Tabs;
  const bool split = supported(support.split);
  if (family == 1) return P::Tabs;
  if (family >= 2) {
    if (!split) return P::Stacked;
    const bool narrow = size.known() && size.width == 0;
    return narrow && !unsupported(support.represent) ? P::Stacked : P::SideBySide;
  }
  if (unsupported(support.represent)) return split ? P::SideBySide : narrow_tabs;
  if (!split) return narrow_tabs;
  if (!size.known()) return P::SideBySide;
  switch (size.width) {
    case 0:
      return narrow_tabs;
    case 1:
      return P::MediumTabs;
    default:
      return P::SideBySide;
  }
}

P mode_of(NavPresentation wish, std::uint8_t family, const NavSupport& support,
          qor_core::SizeClass size) {
  switch (wish) {
    case P::SideBySide:
      return side_by_side_or_stacked(support);
    case P::Stacked:
      return P::Stacked;
    case P::Tabs:
      return unsupported(support.tabs) ? side_by_side_or_stacked(support) : P::Tabs;
    case P::MediumTabs:
      return unsupported(support.tabs) ? side_by_side_or_stacked(support) : P::MediumTabs;
    default:
      return automatic_mode(family, support, size);
  }
}

}  // namespace

NavSupport NavSupport::ask() {
  return qor_core::with_tree([](qor_core::Tree& tree) {
    auto level = [&](qor_core::Cap cap) { return tree.backend().capability_support(cap); };
    NavSupport support;
    support.split = level(qor_core::Cap::NavSplit);
    support.tabs = level(qor_core::Cap::NavTabs);
    support.tabs_adaptive = level(qor_core::Cap::NavTabsAdaptive);
    support.represent = level(qor_core::Cap::NavRepresent);
    support.content_list = level(qor_core::Cap::NavContentList);
    support.reorder = level(qor_core::Cap::NavReorder);
    support.toolbar = level(qor_core::Cap::Toolbar);
    return support;
  });
}

PresentationChoice choose_presentation(NavPresentation presentation, NavStyle style,
                                       const NavSupport& support, qor_core::SizeClass size_class) {
  const std::uint8_t family = family_of(style, support);
  const P mode = mode_of(presentation, family, support, size_class);
  const bool reported =
      support.represent == SupportLevel::SupportedWithLimits && presentation == P::Automatic;
  if (!reported) return {mode, mode};
  P hint = mode;
  // A view of family 0 with full tab and split support that is wide starts as side by side, but
  // its hint is tabs and so both results become tabs. A narrow sidebar keeps `Stacked` as its mode
  // while the hint says `SideBySide`.
  if (!unsupported(support.tabs_adaptive) && !unsupported(support.tabs) && family != 2) {
    hint = P::Tabs;
  } else if (supported(support.split)) {
    hint = family == 1 ? mode : P::SideBySide;
  }
  return {hint == P::Tabs ? P::Tabs : mode, hint};
}

bool follows_size_class(NavPresentation presentation, const NavSupport& support) {
  // Full `represent` support is required here and limited support in `takes_presentation_events`,
  // so the two never both hold for one snapshot.
  return presentation == P::Automatic && supported(support.represent) && supported(support.split);
}

bool takes_presentation_events(const NavSupport& support) {
  return support.represent == SupportLevel::SupportedWithLimits;
}

// A tree wins over an arrangement. Limited reorder support needs the list form, full support keeps
// the menu, and without either the arrangement is dropped and a plain menu results.
SidebarChoice choose_sidebar(bool tree, bool has_arrangement, qor_core::SupportLevel reorder) {
  if (tree) return {SidebarForm::Tree, "nav_sections", false};
  if (has_arrangement && reorder == SupportLevel::SupportedWithLimits) {
    return {SidebarForm::List, "nav_reorder_list", true};
  }
  const bool arranged = has_arrangement && reorder == SupportLevel::Supported;
  return {SidebarForm::Menu, arranged ? "nav_reorder_list" : "nav_menu", arranged};
}

}  // namespace qor_pieces
