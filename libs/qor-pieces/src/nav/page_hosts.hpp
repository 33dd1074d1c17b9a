#pragma once
// A page host shows one section of a navigation view as its content list with the section's page
// as a detail pushed over it while the view's gate reads true. Joined, it builds the list where it
// stands and pushes the detail into the enclosing navigation container; with its own container,
// it makes a "qor.nav" node whose root page holds the list, so each tab of a narrow tab view
// keeps its own stack.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/nav_sections.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

struct PageHostSpec {
  std::string key;    // the section's key
  std::string title;  // the section's title when the record was made
  std::vector<ToolbarItems> toolbars;
  std::optional<Source<std::string>> title_source;  // the section's own, when known
  std::optional<Source<std::string>> open_title;    // the title of a page opened from the list
  qor_reactive::Binding<bool> gate;                 // true: the detail is open
  PageBuilder content;                              // the content list
  std::shared_ptr<NavSectionState> nav_state;       // finds the detail's page and push flag
  NavScope scope;                                   // the enclosing host; used when joined
};

struct PageHost {
  // Builds the list under `parent` in the window scope of the enclosing page (shown while the
  // gate reads false) and attaches the host to the description's scope; answers the list's node.
  static qor_core::NodeId build_joined(PageHostSpec spec, qor_core::NodeId parent);
  // Builds a container of its own under `parent` with the list on its root page; answers the
  // container.
  static qor_core::NodeId build_own(PageHostSpec spec, qor_core::NodeId parent);
  // The section's route for the container of `scope`: the detail page's presence and title
  // effects, its back handler, the route and the cleanup; everything goes with the current owner.
  static void attach(const PageHostSpec& spec, const NavScope& scope);
};

// A host with its own container while the window is narrow in a tab presentation (or not yet
// measured), else a joined one; each branch is built from its own copy of the description.
qor_core::AnyPiece page_host_choice(PageHostSpec spec,
                                    qor_reactive::Signal<qor_core::NavPresentation> presentation,
                                    qor_core::NodeId window);

}  // namespace qor_pieces
