// Windows and navigation: closing windows, following links and routes, going back, and checking
// where the navigation stands.
#include <fmt/format.h>

#include "executor/arms.hpp"
#include "executor/message_forms.hpp"
#include "qor_core/url_queue.hpp"

namespace qor_script::arms {

Response close_window(AutomationHost& host, const step::CloseWindow& close) {
  const std::optional<qor_core::NodeId> root =
      close.window ? host.window_by_key(*close.window) : host.main_window();
  // A window that is not open is no error: there is nothing to close.
  if (root) host.request_window_close(*root);
  host.drain_effects();
  return plain_success();
}

Response deep_link(AutomationHost& host, const step::DeepLink& link) {
  host.drain_effects();
  if (!host.open_route(qor_core::url_after_scheme(link.url))) {
    return failure_reply(fmt::format("no route for {}", quote_text(link.url)), true);
  }
  host.drain_effects();
  return plain_success();
}

Response open_url(AutomationHost& host, const step::OpenUrl& open) {
  // Handled after this reply by a main-loop task; the reply cannot tell whether it was taken.
  host.queue_open_url(open.url);
  return plain_success();
}

Response navigate(AutomationHost& host, const step::Navigate& go) {
  host.drain_effects();
  if (!host.open_route(go.route)) {
    return failure_reply(fmt::format("no route {}", quote_text(go.route)), true);
  }
  host.drain_effects();
  return plain_success();
}

Response nav_back(AutomationHost& host, const step::NavBack& back) {
  if (back.native) {
    if (!host.transitions_settled()) return failure_reply("ui transitions still settling", true);
    if (host.native_back()) return plain_success();
  } else if (host.script_nav_back()) {
    host.drain_effects();
    return plain_success();
  }
  // Wider than compact, both panes show: there is no deeper page to pop.
  const std::optional<qor_core::SizeClass> classes = host.window_size_classes();
  if (classes && classes->width != 0) return plain_success();
  return failure_reply("nothing to pop", true);
}

Response assert_route(AutomationHost& host, const step::AssertRoute& want) {
  const std::optional<std::string> current = host.nav_state_key();
  if (current && *current == want.route) return plain_success();
  return failure_reply(
      fmt::format("expected route {}, current {}", quote_text(want.route), optional_text(current)),
      true);
}

}  // namespace qor_script::arms
