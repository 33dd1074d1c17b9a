#pragma once
// Props and update records of the structural kinds: navigation containers ("qor.nav") and their
// pages, covers, splits and inspectors. The pieces fill them; the backend reads them with the
// node. Plain records, main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/geometry.hpp"

namespace qor_core {

// The tab bar a navigation container may show over its pages.
struct NavTabBar {
  std::string tooltip;  // the new-tab button's tooltip and accessible label
  std::string second_text;
  bool new_tab = false;  // whether the bar has a new-tab button
  friend bool operator==(const NavTabBar&, const NavTabBar&) = default;
};

// Where a navigation container's search field lives. Automatic is what the pieces ask for and
// resolve to one of the others before the field is built.
enum class NavSearchMode : std::uint8_t { Automatic = 0, Toolbar = 1, Backend = 2 };

// The search field of a navigation container as the backend first shows it.
struct NavSearchProps {
  std::string query;
  std::string prompt;
  std::vector<std::string> choices;
  std::vector<std::string> suggestions;
  std::uint64_t choice = 0;
  std::uint8_t first_flag = 0;
  std::uint8_t second_flag = 0;
  NavSearchMode mode = NavSearchMode::Automatic;
  friend bool operator==(const NavSearchProps&, const NavSearchProps&) = default;
};

// How a navigation container shows its pages: side by side, stacked, in tabs, or in tabs chosen
// for medium widths. A backend shows the two tab forms in a view stack and stacked in a
// navigation view. `Automatic` is only a wish: the pieces resolve it before a node sees it.
enum class NavPresentation : std::uint8_t {
  SideBySide = 0,
  Stacked = 1,
  Tabs = 2,
  MediumTabs = 3,
  Automatic = 255,
};

// Whether the pages show as tabs (either tab form).
constexpr bool shows_tabs(NavPresentation presentation) {
  return presentation == NavPresentation::Tabs || presentation == NavPresentation::MediumTabs;
}

struct NavProps {
  std::optional<double> content_list_width;  // present exactly when the column is in use
  std::string title;
  std::optional<NavTabBar> tab_bar;  // present: the container is a tab view
  std::optional<NavSearchProps> search;
  bool automatic = false;
  bool show_sidebar_toggle = false;
  bool content_list_visible = true;
  NavPresentation presentation = NavPresentation::SideBySide;
};

// The column of a navigation container a page fills; a section page takes the content slot.
enum class NavPageRole : std::uint8_t { Sidebar = 0, ContentList = 1, SectionPage = 2 };

struct NavPageProps {
  std::string title;
  NavPageRole role = NavPageRole::SectionPage;
  // The section the page shows in a tab view or view stack, 1 for the first; 0 puts the page
  // beside the tabs (the accessory area) or hides it in a view stack.
  std::uint32_t section = 0;
};

// The changes the navigation pieces send to a "qor.nav" node. The alternative index is the
// command's number; Gate and Push carry none of their own.
struct NavCommand {
  struct Pop {  // 0: remove the top page
    friend bool operator==(const Pop&, const Pop&) = default;
  };
  struct SetTitle {  // 1: the title of the visible page
    std::optional<std::string> title;
    friend bool operator==(const SetTitle&, const SetTitle&) = default;
  };
  struct SetPopLock {  // 2: true while back navigation is held
    bool locked = false;
    friend bool operator==(const SetPopLock&, const SetPopLock&) = default;
  };
  struct SetPresentation {  // 3
    NavPresentation presentation = NavPresentation::SideBySide;
    friend bool operator==(const SetPresentation&, const SetPresentation&) = default;
  };
  struct SelectPage {  // 4: show the section page at this position
    std::uint64_t index = 0;
    friend bool operator==(const SelectPage&, const SelectPage&) = default;
  };
  struct ReorderPages {  // 5: for each new position, the position that page had before
    std::vector<std::uint64_t> order;
    friend bool operator==(const ReorderPages&, const ReorderPages&) = default;
  };
  struct SetContentListVisible {  // 6: the content-list column shows or hides
    bool visible = false;
    friend bool operator==(const SetContentListVisible&, const SetContentListVisible&) = default;
  };
  struct SetContentListShown {  // 7: in the stacked presentation, the content list is in front
    bool shown = false;
    friend bool operator==(const SetContentListShown&, const SetContentListShown&) = default;
  };
  struct Gate {  // a gated section is engaged or released
    bool engaged = false;
    friend bool operator==(const Gate&, const Gate&) = default;
  };
  struct Push {  // a page was added on top, with its title and push flag
    std::string title;
    std::uint8_t flag = 0;
    friend bool operator==(const Push&, const Push&) = default;
  };
  using Change = std::variant<Pop, SetTitle, SetPopLock, SetPresentation, SelectPage, ReorderPages,
                              SetContentListVisible, SetContentListShown, Gate, Push>;
  static_assert(std::variant_size_v<Change> == 10);
  Change change;
  friend bool operator==(const NavCommand&, const NavCommand&) = default;
};
using NavPatch = NavCommand;

struct CoverProps {
  bool sheet = false;  // the cover takes the bottom half of the window
  bool no_emulation = false;
  bool large = false;
};

// A two-pane split with a movable divider.
struct SplitProps {
  double fraction = 0.5;  // the divider's place along the split, 0 to 1
  double minimum_pane = 80;
  Orientation orientation = Orientation::Horizontal;
};

// The pane of a split or inspector a child fills: the first (an inspector's content) or the
// second (its panel).
enum class PaneRole : std::uint8_t { First = 0, Second = 1 };

struct SplitPaneProps {
  PaneRole role = PaneRole::First;
};

struct InspectorProps {
  double panel_width = 280;
  bool panel_visible = false;
  bool panel_leading = false;
};

// A split's later change: its orientation, or where its divider sits.
struct SplitUpdate {
  struct Orientation {  // 0
    qor_core::Orientation orientation = qor_core::Orientation::Horizontal;
    friend bool operator==(const Orientation&, const Orientation&) = default;
  };
  struct Fraction {  // 1
    double fraction = 0.5;
    friend bool operator==(const Fraction&, const Fraction&) = default;
  };
  std::variant<Orientation, Fraction> change;
  friend bool operator==(const SplitUpdate&, const SplitUpdate&) = default;
};

// An inspector's panel shown or hidden.
struct InspectorUpdate {
  bool panel_visible = false;
  friend bool operator==(const InspectorUpdate&, const InspectorUpdate&) = default;
};

struct InspectorPaneProps {
  PaneRole role = PaneRole::First;
};

}  // namespace qor_core
