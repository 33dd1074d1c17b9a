#pragma once
// Navigation routes: pieces that can navigate register a route while they are mounted, and the
// core offers one textual address for the whole interface on top of them. Segments no route can
// take yet stay pending for routes that register later. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/function.hpp"

namespace qor_core {

// Hears every change of the route text, with the label a piece gave, if any.
using NavObserver = qor::SharedFn<void(std::string_view, std::optional<std::string_view>)>;

// What a navigating piece registers. Its operations may register, unregister and navigate.
class Route {
 public:
  virtual ~Route() = default;
  // Makes `name` the current place at this route's level; "" is the route's root.
  virtual bool open(std::string_view name) = 0;
  virtual bool back() = 0;
  virtual std::string current() = 0;  // "" at the root
  // Goes one level deeper.
  virtual bool push(std::string_view segment) = 0;
  virtual std::vector<std::string> path() = 0;
  virtual std::uint64_t depth() = 0;  // deeper routes are preferred
  virtual bool active() = 0;
  virtual std::uint64_t level() const = 0;  // read once, at registration
};

using RouteId = std::uint64_t;
using QueryPair = std::pair<std::string, std::string>;

struct ParsedRoute {
  std::vector<std::string> segments;
  std::vector<QueryPair> query;
  friend bool operator==(const ParsedRoute&, const ParsedRoute&) = default;
};

// "a/b?k=v&flag": segments split at "/" (empty ones dropped), pairs split at "&" and their first
// "="; every part percent-decoded ("%" and two hex digits), invalid UTF-8 becoming U+FFFD.
ParsedRoute parse_route(std::string_view text);
// The inverse: "%", "&", "/", "=" and "?" inside a part written as "%" and two upper-case hex
// digits.
std::string route_text(std::span<const std::string> segments, std::span<const QueryPair> query);

RouteId register_route(std::shared_ptr<Route> route);
void unregister_route(RouteId id);
// Navigates by the text's path; true when some route took it.
bool open_route(std::string_view text);
bool navigate_back();
// The current route text; none when no route is registered.
std::optional<std::string> nav_state_key();
// Tells the observer when the route text changed.
void sync_nav_state();
// A piece reports the route text itself.
void set_nav_value(std::string_view text, std::optional<std::string_view> label);
// The observer hears only changes after this call.
void set_nav_observer(NavObserver observer);
// Forgets the routes, pending segments and listeners of the previous tree.
void reset_nav();

// What a navigating piece leaves behind when its owner goes: run once, in pushed order, by the
// next `sync_nav_state`, after the observer heard the route text without that piece. The piece
// decides what it does; it may navigate and write signals.
using NavListener = qor::SharedFn<void()>;
void push_nav_listener(NavListener listener);

// The part of a keyed element id before its separator, the first ":" not part of a "::".
std::string_view element_id_prefix(std::string_view id);

}  // namespace qor_core
