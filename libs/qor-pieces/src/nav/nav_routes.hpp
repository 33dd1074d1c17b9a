#pragma once
// The routes of navigation views: the split view's own, which opens sections by key and goes
// back by closing the detail or emptying the selection, and the smaller route of a section page,
// which only closes the page's gate. Registration ties each to the owner current at the call:
// disposing it unregisters the route. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/nav_sections.hpp"
#include "nav/section_activation.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/routes.hpp"
#include "qor_pieces/nav/nav_scope.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_pieces {

// Where a route sits among the others: its generation (a cover's presentations count up) and
// its order key (outer hosts first).
struct RoutePlace {
  SharedCell<std::uint64_t> generation;
  std::uint64_t order = 0;
};

// The place of a route registered now: inside a cover's content it shares that presentation's
// generation and sits one order further in per enclosing cover; outside, its generation is a
// cell of its own holding 0. The order starts at the current scope depth.
RoutePlace route_place_here();

// The split view's route over its activation state. `visibility` are the predicates of the
// hosts around the view; the route counts as active while all of them hold.
std::shared_ptr<qor_core::Route> nav_route(const ActivationState& state,
                                           std::vector<VisibilityPredicate> visibility,
                                           RoutePlace place);

// Registers the split view's route with the visibility predicates in force now, at the place
// of `route_place_here`, and unregisters it with the current owner. Also counts the view as an open
// content area at that depth until the owner goes.
qor_core::RouteId register_nav_route(const ActivationState& state);

// The page a section page's route pushed over its list while its gate was open.
struct RoutePage {
  qor_reactive::OwnerKey owner;
  qor_core::NodeId page;
};

// A section page as its route sees it: its key, its titles (the alternate one while the gate is
// open), its gate, and the sections its page is found among.
struct SectionPageRoute {
  std::string key;
  std::optional<Source<std::string>> title;
  std::optional<Source<std::string>> alternate_title;
  qor_reactive::Binding<bool> gate;
  // While the gate reads true, the page of the section `key` names here is pushed over the host;
  // none: the section has no page of its own and an empty one is pushed.
  std::shared_ptr<NavSectionState> nav_state;
};

// What a section page's route shares with whatever pushes its page: the page it pushed and the
// count of its pages the native view already removed by itself.
struct SectionRouteState {
  SharedCell<std::optional<RoutePage>> slot;
  SharedCell<std::uint64_t> native_pops;
};

// Registers the route of a section page in the host of `scope` and the effect that titles the
// host's page after it; the current owner's disposal unregisters the route and removes a page
// the route pushed.
SectionRouteState register_section_route(SectionPageRoute route, const NavScope& scope);

// The route of a section page: only "" (the page's root) and back close an open gate.
std::shared_ptr<qor_core::Route> section_page_route(qor_reactive::Binding<bool> gate,
                                                    std::vector<VisibilityPredicate> visibility,
                                                    RoutePlace place);

}  // namespace qor_pieces
