// Registered routes and navigation by route text. The navigation state is never borrowed while
// a route's operation runs: routes may register, unregister and navigate from inside them.
#include "qor_core/routes.hpp"

#include <algorithm>
#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/tree_state.hpp"
#include "services/navigation_state.hpp"

namespace qor_core {
namespace {

using Routes = std::vector<RouteEntry>;

thread_local constinit qor::ThreadSlot<qor::BorrowCell<NavigationState>> navigation_slot{
    "navigation state"};

qor::BorrowCell<NavigationState>& navigation() { return navigation_state(); }

// Returns a copy, so callers can loop over it while the routes they call register or unregister
// others.
Routes registered_routes() { return navigation().borrow()->routes; }

// Newest first, then the deepest, then the highest level.
Routes candidate_order() {
  Routes routes = registered_routes();
  // Reversed before a stable sort, so being newer decides only between routes of equal depth and
  // equal level.
  std::reverse(routes.begin(), routes.end());
  std::vector<std::pair<std::uint64_t, RouteEntry>> keyed;
  keyed.reserve(routes.size());
  // Each depth is read once before sorting, so the comparisons do not call into the routes and see
  // fixed values.
  for (RouteEntry& entry : routes) keyed.emplace_back(entry.route->depth(), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.level > b.second.level;
  });
  Routes ordered;
  ordered.reserve(keyed.size());
  for (auto& [depth, entry] : keyed) ordered.push_back(std::move(entry));
  return ordered;
}

// Registration order, stably by level ascending.
Routes level_order(Routes routes) {
  std::stable_sort(routes.begin(), routes.end(),
                   [](const RouteEntry& a, const RouteEntry& b) { return a.level < b.level; });
  return routes;
}

// The routes after `route` in level order; none when it is not registered.
Routes routes_after(const Routes& registered, const std::shared_ptr<Route>& route) {
  Routes ordered = level_order(registered);
  auto found = std::find_if(ordered.begin(), ordered.end(),
                            [&](const RouteEntry& entry) { return entry.route == route; });
  if (found == ordered.end()) return {};
  return Routes(std::next(found), ordered.end());
}

std::optional<std::string> first_pending() {
  auto nav = navigation().borrow();
  if (nav->pending_segments.empty()) return std::nullopt;
  // A copy, since the route it is offered to may change the pending list.
  return nav->pending_segments.front();
}

void drop_first_pending() {
  auto nav = navigation().borrow_mut();
  if (!nav->pending_segments.empty()) nav->pending_segments.erase(nav->pending_segments.begin());
}

void set_pending(std::vector<std::string> segments) {
  // Declared before the borrow, so the old segments are freed after the borrow ends.
  std::vector<std::string> previous;
  auto nav = navigation().borrow_mut();
  previous = std::exchange(nav->pending_segments, std::move(segments));
}

bool has_pending() { return !navigation().borrow()->pending_segments.empty(); }

// Each route takes pending segments until it refuses one; the next route then gets the rest.
void offer_pending(const Routes& routes) {
  for (const RouteEntry& entry : routes) {
    // Each step reads the list afresh, and a segment is dropped only after the route has accepted
    // it; a refused one stays first for the next route.
    while (std::optional<std::string> segment = first_pending()) {
      if (!entry.route->push(*segment)) break;
      drop_first_pending();
    }
  }
}

void reset_from_last(const Routes& routes) {
  // Given routes in level order, this resets the highest level first, so inner routes are reset
  // before the outer ones.
  for (auto entry = routes.rbegin(); entry != routes.rend(); ++entry) entry->route->open("");
}

std::shared_ptr<Route> first_showing(const Routes& routes, std::string_view name) {
  for (const RouteEntry& entry : routes) {
    if (entry.route->current() == name) return entry.route;
  }
  return nullptr;
}

// Inactive routes are passed over; the first active one in candidate order that accepts the name
// ends the search.
bool open_single(std::string_view name) {
  for (const RouteEntry& entry : candidate_order()) {
    if (entry.route->active() && entry.route->open(name)) return true;
  }
  return false;
}

// Needs at least one segment; open_route calls it with two or more. For "a/b/c" it looks for a
// route that shows or opens "a" and leaves "b" and "c" pending for the routes after it. Segments
// nobody takes stay pending, and register_route offers them to routes that appear later.
bool open_nested(const std::vector<std::string>& segments) {
  const std::string& first = segments.front();
  set_pending(std::vector<std::string>(std::next(segments.begin()), segments.end()));
  const Routes registered = registered_routes();
  // The first segment is already showing, so that route is left as it is and only the ones after
  // it are reset and refilled.
  if (std::shared_ptr<Route> anchor = first_showing(registered, first)) {
    reset_from_last(routes_after(registered, anchor));
    // A reset may have unmounted pieces and their routes.
    const Routes now = registered_routes();
    // Looked up again in the fresh list, because the anchor found earlier may be gone after the
    // reset.
    if (std::shared_ptr<Route> again = first_showing(now, first)) {
      offer_pending(routes_after(now, again));
    }
    return true;
  }
  std::shared_ptr<Route> opener;
  // Tried in registration order and without asking whether the route is active, unlike
  // open_single.
  for (const RouteEntry& entry : registered) {
    if (entry.route->open(first)) {
      opener = entry.route;
      break;
    }
  }
  if (!opener) {
    // Nothing opened the first segment, so the rest must not be picked up by a route registered
    // later.
    set_pending({});
    return false;
  }
  Routes kept;
  // The list is read again, since opening the route may have registered or removed others.
  for (RouteEntry& entry : routes_after(registered_routes(), opener)) {
    if (entry.route->active()) kept.push_back(std::move(entry));
  }
  // Routes registered while the opener ran may already have taken all the segments; resetting them
  // now would undo that.
  if (has_pending()) {
    reset_from_last(kept);
    offer_pending(kept);
  }
  return true;
}

}  // namespace

qor::BorrowCell<NavigationState>& navigation_state() { return record_beside_tree(navigation_slot); }

RouteId register_route(std::shared_ptr<Route> route) {
  // The level is read here, before the borrow, and kept in the entry, so sorting by level never
  // calls the route.
  RouteEntry entry{0, route, route->level()};
  bool pending = false;
  {
    auto nav = navigation().borrow_mut();
    entry.id = nav->route_id_counter++;
    nav->routes.push_back(entry);
    pending = !nav->pending_segments.empty();
  }
  // A route that appears while segments are pending is reset and then offered them, which is how a
  // nested route text reaches views built only after its first part was opened.
  if (pending) {
    route->open("");
    offer_pending(Routes{entry});
  }
  return entry.id;
}

void unregister_route(RouteId id) {
  // Declared before the borrow, so the route is released after the borrow ends and its destructor
  // can use the navigation state. An unknown id is ignored.
  RouteEntry dropped;
  auto nav = navigation().borrow_mut();
  auto found = std::find_if(nav->routes.begin(), nav->routes.end(),
                            [id](const RouteEntry& entry) { return entry.id == id; });
  if (found == nav->routes.end()) return;
  dropped = std::move(*found);
  nav->routes.erase(found);
}

bool open_route(std::string_view text) {
  ParsedRoute parsed = parse_route(text);
  // Segments left over from an earlier navigation are discarded, so they cannot mix with this one.
  set_pending({});
  bool taken = false;
  if (parsed.segments.size() < 2) {
    // A text without segments, such as "" or "/", is opened as the empty name.
    taken = open_single(parsed.segments.empty() ? std::string_view() : parsed.segments.front());
  } else {
    taken = open_nested(parsed.segments);
  }
  sync_nav_state();
  return taken;
}

bool navigate_back() {
  bool went_back = false;
  for (const RouteEntry& entry : candidate_order()) {
    if (entry.route->active() && entry.route->back()) {
      went_back = true;
      break;
    }
  }
  sync_nav_state();
  return went_back;
}

// No value means that no route is registered; an empty text means that routes exist but the active
// ones add no segments. Active routes contribute their paths in level order.
std::optional<std::string> nav_state_key() {
  const Routes registered = registered_routes();
  if (registered.empty()) return std::nullopt;
  std::vector<std::string> segments;
  for (const RouteEntry& entry : level_order(registered)) {
    if (!entry.route->active()) continue;
    for (std::string& name : entry.route->path()) segments.push_back(std::move(name));
  }
  return route_text(segments, {});
}

// Announces the current route text if it changed, then calls the waiting listeners. Each listener
// is called once: the list is swapped out first, so one that registers again during its call waits
// for the next sync.
void sync_nav_state() {
  std::vector<NavListener> listeners;
  bool announce = true;
  {
    // Every flush asks: with no route and nothing announced yet there is nothing to compute.
    auto nav = navigation().borrow_mut();
    announce = !nav->routes.empty() || !nav->last_nav_text.empty();
    listeners.swap(nav->listeners);
  }
  // When the last route has gone, the key has no value and the empty text is announced in its
  // place.
  if (announce) set_nav_value(nav_state_key().value_or(std::string()), std::nullopt);
  for (const NavListener& listener : listeners) (*listener)();
}

void push_nav_listener(NavListener listener) {
  if (!listener) return;
  navigation().borrow_mut()->listeners.push_back(std::move(listener));
}

void set_nav_value(std::string_view text, std::optional<std::string_view> label) {
  NavObserver observer;
  {
    auto nav = navigation().borrow_mut();
    if (nav->last_nav_text == text) return;
    // Stored before the observer is called, so a sync started from inside the observer finds the
    // same text and stops there.
    nav->last_nav_text = std::string(text);
    // The observer is copied out and called without a borrow, so it can navigate or replace
    // itself.
    observer = nav->observer;
  }
  if (observer) (*observer)(text, label);
}

void set_nav_observer(NavObserver observer) {
  NavObserver previous;
  {
    auto nav = navigation().borrow_mut();
    previous = std::exchange(nav->observer, std::move(observer));
  }
  // Computed with no borrow held, as it calls into the routes. Recording the present text means
  // the new observer hears only of later changes.
  std::string text = nav_state_key().value_or(std::string());
  navigation().borrow_mut()->last_nav_text = std::move(text);
}

void reset_nav() {
  // Released after the borrow: routes and listeners may hold pieces' state.
  Routes dropped;
  std::vector<NavListener> left;
  auto nav = navigation().borrow_mut();
  dropped.swap(nav->routes);
  nav->route_id_counter = 1;
  nav->pending_segments.clear();
  left.swap(nav->listeners);
}

}  // namespace qor_core
