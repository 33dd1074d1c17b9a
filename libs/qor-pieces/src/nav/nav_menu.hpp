#pragma once
// The list form of a navigation view's sidebar: one "qor.nav_menu" node that the backend shows as
// a selectable list of sections. A chosen row reports its key and title as the navigation value
// and becomes the selection; dragged rows go through the sidebar's reorder or regroup rules, both
// for the native moves and for automation's list moves; an optional shown state follows a flag
// and a toggle asks the application to change it.
//
// Every handler is bound to the owner current at the build and does nothing once it is gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/nav_sections.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_pieces/nav/sidebar_rules.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// When a row choice also brings the content list to the front: only while `on_select` holds,
// the navigation view is stacked and its `gate` reads false, and then only for a
// section the `predicate` accepts (none: every one). The view is sent `SetContentListShown`.
struct NavMenuDismiss {
  SharedCell<qor_core::NavPresentation> mode;
  qor_core::NodeId nav;
  std::optional<qor_reactive::Binding<bool>> gate;
  SectionPredicate predicate;
  bool on_select = false;
};

struct NavMenu : Decoratable<NavMenu> {
  std::optional<std::uint64_t> selected;
  ReorderSpec arrangement;                                // mode `Off`: no rules, no guard
  SectionTable columns;                                   // the rows, in sidebar order
  std::uint8_t flag = 0;                                  // handed to the backend unchanged
  SharedCell<std::optional<qor_core::NodeId>> node_slot;  // receives the menu's node
  std::shared_ptr<NavSectionState> nav_state;
  SharedCell<std::vector<SectionValue>> sections;  // row order, kept current by the view
  SharedCell<std::vector<std::string>> titles;     // beside `sections`
  qor_reactive::Signal<SectionValue> selection;
  NavMenuDismiss dismiss;
  std::optional<NavSidebarControl> control;  // the shown state and its toggle action
  qor::SharedFn<void(const qor_core::TreeEvent&)> on_event;  // every event of the node

  qor_core::NodeId build(qor_core::NodeId parent) &&;
};

// The props of a menu showing `columns`, with `selected` as its chosen row and the sidebar's
// `flag`. Tabs and view stacks around the menu take its keys, titles and icons. Under an
// `arrangement`, each row also says whether it may be dragged and, when rows regroup, whether
// it keeps its group's sorted order; the mobility closure is asked once per row.
qor_core::NavMenuProps nav_menu_props(const SectionTable& columns,
                                      std::optional<std::uint64_t> selected, std::uint8_t flag,
                                      const ReorderSpec& arrangement);

}  // namespace qor_pieces
