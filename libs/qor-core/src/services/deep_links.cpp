// Deep links: the process-wide pending link and its opening on the main thread.
#include "qor_core/deep_links.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_reactive/batch.hpp"
#include "services/posted_tasks.hpp"

namespace qor_core {
namespace {

struct PendingLink {
  std::mutex lock;
  std::optional<std::string> link;
};

// Leaked on purpose: other threads may queue links while the process exits.
PendingLink& pending_link() {
  static PendingLink& slot = *new PendingLink;
  return slot;
}

void publish_nav_state(std::string_view text) {
  with_tree([text](Tree& tree) { TreePlatform(tree).note_nav_state(text); });
}

}  // namespace

// A non-empty QOR_DEEPLINK wins over the queued link. This only looks: the queued link stays until
// take_pending_deep_link().
std::optional<std::string> pending_deep_link() {
  std::optional<std::string> from_env = qor::env_text("QOR_DEEPLINK");
  if (from_env && !from_env->empty()) return from_env;
  PendingLink& slot = pending_link();
  const std::lock_guard<std::mutex> hold(slot.lock);
  if (slot.link && !slot.link->empty()) return slot.link;
  return std::nullopt;
}

bool has_deep_link() { return pending_deep_link().has_value(); }

// There is one slot, so a newer link replaces one still waiting, and empty text is ignored. The
// lock is released before the task is posted, because opening the link takes the same lock.
void queue_deep_link(std::string_view text) {
  if (text.empty()) return;
  {
    PendingLink& slot = pending_link();
    const std::lock_guard<std::mutex> hold(slot.lock);
    slot.link = std::string(text);
  }
  post_if_poster_installed(pending_deep_link_task());
}

// Empties the queued slot only; a link from the environment is not affected.
std::optional<std::string> take_pending_deep_link() {
  PendingLink& slot = pending_link();
  const std::lock_guard<std::mutex> hold(slot.lock);
  return std::exchange(slot.link, std::nullopt);
}

void open_requested_route(std::string_view text) {
  // Does nothing when the requested route is already the current one.
  if (nav_state_key() == std::optional<std::string>(text)) return;
  if (!open_route(text)) {
    qor::log(qor::Level::Warn, "qor_core::nav", "requested route {} did not match", text);
  }
}

void open_pending_deep_link() {
  if (std::optional<std::string> link = pending_deep_link()) {
    if (!open_route(*link)) {
      qor::log(qor::Level::Warn, "qor_core", "launch deep link {} did not match a route", *link);
    }
  }
  // Runs whether or not the route matched, so a queued link that failed is not tried again.
  take_pending_deep_link();
  std::string published = nav_state_key().value_or(std::string());
  // Published once here, so the callback below starts from the text the tree already has.
  publish_nav_state(published);
  // After every drain round: hand the route text to the tree again when it changed.
  auto last = std::make_shared<qor::BorrowCell<std::string>>(std::move(published));
  // The callback outlives this function, hence the shared cell for the last published text.
  qor_reactive::add_turn_end_callback(qor::share_fn<void()>([last] {
    std::string now = nav_state_key().value_or(std::string());
    // This borrow ends with the condition, before the mutable one begins.
    if (*last->borrow() == now) return;
    {
      // The inner block releases the cell before the tree is called.
      auto held = last->borrow_mut();
      *held = now;
    }
    publish_nav_state(now);
  }));
}

}  // namespace qor_core
