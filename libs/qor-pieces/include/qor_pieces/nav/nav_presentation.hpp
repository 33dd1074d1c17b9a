#pragma once
// How a navigation view decides its presentation and the form of its sidebar from the backend's
// answers, the application's wishes and the main window's size class. Pure functions: the build
// asks the backend once and runs them; a view that follows the window runs the choice again on
// each size-class change.

#include <cstdint>
#include <optional>
#include <string_view>

#include "qor_core/capabilities.hpp"
#include "qor_core/size_class.hpp"
#include "qor_pieces/nav/nav.hpp"

namespace qor_pieces {

// The backend's support levels the choices read.
struct NavSupport {
  qor_core::SupportLevel split = qor_core::SupportLevel::Supported;
  qor_core::SupportLevel tabs = qor_core::SupportLevel::Supported;
  qor_core::SupportLevel tabs_adaptive = qor_core::SupportLevel::Unsupported;
  qor_core::SupportLevel represent = qor_core::SupportLevel::Unsupported;
  qor_core::SupportLevel content_list = qor_core::SupportLevel::Supported;
  qor_core::SupportLevel reorder = qor_core::SupportLevel::SupportedWithLimits;
  qor_core::SupportLevel toolbar = qor_core::SupportLevel::Supported;

  // Asks the installed tree's backend.
  static NavSupport ask();
};

struct PresentationChoice {
  NavPresentation presentation = NavPresentation::SideBySide;
  // What the build tells the backend and decides the content list by.
  NavPresentation hint = NavPresentation::SideBySide;
  friend bool operator==(const PresentationChoice&, const PresentationChoice&) = default;
};

// `presentation` is the view's wish (`Automatic` to decide), `style` its layout family.
PresentationChoice choose_presentation(NavPresentation presentation, NavStyle style,
                                       const NavSupport& support, qor_core::SizeClass size_class);

// Whether the view follows the window's size class with an effect of its own.
bool follows_size_class(NavPresentation presentation, const NavSupport& support);
// Whether the backend reports presentation changes (kind 23) instead.
bool takes_presentation_events(const NavSupport& support);

enum class SidebarForm : std::uint8_t { Menu = 0, List = 1, Tree = 2 };

struct SidebarChoice {
  SidebarForm form = SidebarForm::Menu;
  std::string_view element_id;
  bool arranged = false;  // whether the sidebar applies the view's reorder or regroup rules
  friend bool operator==(const SidebarChoice&, const SidebarChoice&) = default;
};

// A tree sidebar with a tree configuration; a reorderable list with an arrangement the backend
// reorders through a list; else the nav menu, which applies the arrangement only where the
// backend reorders in the menu itself.
SidebarChoice choose_sidebar(bool tree, bool has_arrangement, qor_core::SupportLevel reorder);

}  // namespace qor_pieces
