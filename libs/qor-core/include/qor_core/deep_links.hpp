#pragma once
// Deep links: route texts handed over from outside (QOR_DEEPLINK, or a URL no handler took),
// opened once the interface exists. The pending link is process-wide; the rest runs on the main
// thread.

#include <optional>
#include <string>
#include <string_view>

namespace qor_core {

// QOR_DEEPLINK when set and not empty, else the queued link.
std::optional<std::string> pending_deep_link();
bool has_deep_link();
// Keeps `text` (replacing a queued one) and posts the deep-link task when the main poster is
// installed. Any thread.
void queue_deep_link(std::string_view text);
std::optional<std::string> take_pending_deep_link();
// Opens the text unless the interface is already there; logs at WARN when no route matched.
void open_requested_route(std::string_view text);
// The content builder's task: opens the pending deep link (one WARN line when it matched
// nothing), drops the queued one, publishes the route text and keeps publishing its changes.
void open_pending_deep_link();

}  // namespace qor_core
