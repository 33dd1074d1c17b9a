#pragma once
// URLs opened from outside: a process-wide queue filled from any thread and delivered on the
// main loop to the application's URL handlers; a URL none of them takes becomes a deep link.

#include <string_view>

#include "qor/expected.hpp"
#include "qor/function.hpp"

namespace qor_core {

// Takes a URL or leaves it to the next handler (false).
using UrlHandler = qor::SharedFn<bool(std::string_view)>;

// Queues the URL and posts the drain when the main poster is installed. Any thread.
void queue_open_url(std::string_view url);
// Offers every queued URL to the handlers in registration order. Main thread.
void drain_url_queue();
// The part after the first "://", or the whole text.
std::string_view url_after_scheme(std::string_view url);
bool looks_like_url(std::string_view text);
void add_url_handler(UrlHandler handler);

// Opens `uri` through the tree, unless conformance capture records it instead.
qor::Expected<qor::Unit> open_uri(std::string_view uri);

}  // namespace qor_core
