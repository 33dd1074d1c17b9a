// The process-wide URL queue and its delivery to the application's URL handlers.
#include "qor_core/url_queue.hpp"

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "services/posted_tasks.hpp"

namespace qor_core {
namespace {

// The thread's URL handlers, asked in registration order.
thread_local constinit qor::ThreadSlot<qor::BorrowCell<std::vector<UrlHandler>>> url_handler_slot{
    "URL handlers"};

qor::BorrowCell<std::vector<UrlHandler>>& url_handlers() {
  return record_beside_tree(url_handler_slot);
}

struct UrlQueue {
  std::mutex lock;
  std::deque<std::string> urls;
};

// Leaked on purpose: other threads may queue URLs while the process exits.
UrlQueue& url_queue() {
  static UrlQueue& queue = *new UrlQueue;
  return queue;
}

// The lock covers just the removal, so drain_url_queue runs handlers with the queue unlocked and a
// handler can call queue_open_url without deadlock.
std::optional<std::string> take_next_url() {
  UrlQueue& queue = url_queue();
  const std::lock_guard<std::mutex> hold(queue.lock);
  if (queue.urls.empty()) return std::nullopt;
  std::string url = std::move(queue.urls.front());
  queue.urls.pop_front();
  return url;
}

}  // namespace

void queue_open_url(std::string_view url) {
  if (url.empty()) return;
  {
    // This scope ends before the post below, so the drain task is posted with the queue's lock
    // already released.
    UrlQueue& queue = url_queue();
    const std::lock_guard<std::mutex> hold(queue.lock);
    queue.urls.emplace_back(url);
  }
  post_if_poster_installed(url_drain_task());
}

void drain_url_queue() {
  // URLs are taken one at a time, so one that a handler queues during the drain is delivered by
  // this same loop.
  while (std::optional<std::string> url = take_next_url()) {
    // A copy, so handlers may add handlers while they run.
    const std::vector<UrlHandler> handlers = *url_handlers().borrow();
    bool handled = false;
    for (const UrlHandler& handler : handlers) {
      // The first handler to return true claims the URL, and those registered after it are not
      // asked.
      if ((*handler)(*url)) {
        handled = true;
        break;
      }
    }
    if (!handled) queue_deep_link(url_after_scheme(*url));
  }
}

std::string_view url_after_scheme(std::string_view url) {
  const std::size_t marker = url.find("://");
  return marker == std::string_view::npos ? url : url.substr(marker + 3);
}

bool looks_like_url(std::string_view text) { return text.find("://") != std::string_view::npos; }

void add_url_handler(UrlHandler handler) {
  url_handlers().borrow_mut()->push_back(std::move(handler));
}

qor::Expected<qor::Unit> open_uri(std::string_view uri) {
  // A captured URI counts as opened, and the backend is not asked.
  if (capture_opened_url(uri)) return qor::Unit{};
  return with_tree([uri](Tree& tree) { return tree.backend().open_uri(uri); });
}

}  // namespace qor_core
