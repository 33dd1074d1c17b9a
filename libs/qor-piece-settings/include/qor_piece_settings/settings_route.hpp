#pragma once
// The places of the settings stack: a section's page (or a named page), or the About page, and
// the three closures through which the stack is navigated by text. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_piece_settings {

struct SettingsRoute {
  std::optional<std::string> page;  // none: the About page

  static SettingsRoute about() { return {}; }
  static SettingsRoute page_route(std::string text) { return {std::move(text)}; }
  // Exactly "about" is the About page; any other text a page route.
  static SettingsRoute from_text(std::string_view text);
  // The page route's text, or "about".
  std::string text() const;
  bool is_about() const { return !page.has_value(); }

  friend bool operator==(const SettingsRoute&, const SettingsRoute&) = default;
};

// A route as the stack's path holds it: a page's text, or none for the About page.
using SettingsRouteKey = std::optional<std::string>;
// The stack's path, bottom first.
using SettingsRouteList = qor_reactive::Signal<std::vector<SettingsRouteKey>>;

// How a navigation stack reads and extends the settings path. Each reads the path untracked.
struct SettingsStackRoutes {
  // The top route's text; "" for an empty stack.
  qor::SharedFn<std::string()> top_text;
  // Pushes the route the text names; always answers true.
  qor::SharedFn<bool(std::string_view)> push_text;
  // The texts of the whole path, bottom first.
  qor::SharedFn<std::vector<std::string>()> path_texts;
};

SettingsStackRoutes settings_stack_routes(SettingsRouteList routes);

}  // namespace qor_piece_settings
