// Frame callbacks of whole windows. The registry is released before any scheduler, callback or
// cancel handle runs, so those may use these operations again.
#include "windows/window_frame_ticks.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "windows/window_state.hpp"

namespace qor_core {
namespace {

// The registry stays mutably borrowed for as long as f runs, so f may only move data in or out and
// must not call schedulers, callbacks or cancel handles. The plain auto return type yields a
// value, not a reference into the registry.
template <class F>
auto with_ticks(F&& f) {
  auto windows = window_registry().borrow_mut();
  return f(windows->ticks);
}

// The pointer holds only within the current borrow and until an entry is added or erased, so it
// has to be looked up again after any call outside.
WindowFrameTicks* find_ticks(WindowTickRegistry& ticks, NodeId window) {
  auto found = std::find_if(ticks.windows.begin(), ticks.windows.end(),
                            [&](const WindowFrameTicks& entry) { return entry.window == window; });
  return found == ticks.windows.end() ? nullptr : &*found;
}

// Creates an entry without callbacks, scheduler or pending request when the window has none. A
// scheduler can therefore be set before the first callback is added.
WindowFrameTicks& ticks_of(WindowTickRegistry& ticks, NodeId window) {
  if (WindowFrameTicks* entry = find_ticks(ticks, window)) return *entry;
  ticks.windows.push_back(WindowFrameTicks{window, {}, {}, std::nullopt});
  return ticks.windows.back();
}

// The window root's own frame clock.
WindowFrameScheduler root_frame_scheduler(NodeId window) {
  // Fits the root node's tick callbacks to the scheduler signature, passing on only the frame
  // time. The returned guard is what later withdraws the request.
  return qor::share_fn<TickGuard(qor::UniqueFunction<void(double)>)>(
      [window](qor::UniqueFunction<void(double)> tick) {
        return with_tree([&](Tree& tree) {
          return TreeHandlers(tree).add_tick_callback(
              window,
              [tick = std::move(tick)](const FrameInfo& info) mutable { tick(info.frame_time); });
        });
      });
}

void cancel(std::optional<TickGuard> guard) {
  // cancel consumes the guard, hence the move. An empty optional is a no-op, so callers need not
  // test it first.
  if (guard) std::move(*guard).cancel();
}

// Works on a copy of the callback list, so a callback may add others or stop the window's ticks.
// One added during a frame first runs on the next frame; after a stop, the rest of the copied list
// still runs.
void on_window_frame(NodeId window, double frame_time) {
  std::vector<WindowFrameCallback> callbacks;
  with_ticks([&](WindowTickRegistry& ticks) {
    // Set once and then left alone. With frames at 10.0 and 10.5, the first time stays 10.0 and
    // the last becomes 10.5.
    if (!ticks.first_frame_time) ticks.first_frame_time = frame_time;
    ticks.last_frame_time = frame_time;
    if (const WindowFrameTicks* entry = find_ticks(ticks, window)) callbacks = entry->callbacks;
  });
  qor_reactive::batch([&] {
    for (const WindowFrameCallback& callback : callbacks) {
      if (callback) (*callback)(frame_time);
    }
  });
  qor_reactive::flush_effects();
  // Until this point the request that has just fired still counts as pending, so a callback added
  // during the frame does not arm another. It is taken out and cancelled before the next request
  // is made. If the ticks were stopped meanwhile there is no entry, and arm_frame_tick does
  // nothing either.
  std::optional<TickGuard> previous = with_ticks([&](WindowTickRegistry& ticks) {
    WindowFrameTicks* entry = find_ticks(ticks, window);
    return entry != nullptr ? std::exchange(entry->pending, std::nullopt) : std::nullopt;
  });
  cancel(std::move(previous));
  arm_frame_tick(window);
}

}  // namespace

void add_window_frame_callback(NodeId window, WindowFrameCallback callback) {
  // While a request is pending, the new callback simply joins it. In the background arm_frame_tick
  // returns without asking, and rearm_frame_ticks makes the request on return to the foreground.
  const bool arm = with_ticks([&](WindowTickRegistry& ticks) {
    WindowFrameTicks& entry = ticks_of(ticks, window);
    entry.callbacks.push_back(std::move(callback));
    return !entry.pending;
  });
  if (arm) arm_frame_tick(window);
}

void set_window_frame_scheduler(NodeId window, WindowFrameScheduler scheduler) {
  // Declared outside the borrow so that the replaced scheduler is destroyed after the registry is
  // released. A request already pending stays with the old scheduler; the new one is used from the
  // next arming on.
  WindowFrameScheduler previous;
  with_ticks([&](WindowTickRegistry& ticks) {
    previous = std::exchange(ticks_of(ticks, window).scheduler, std::move(scheduler));
  });
}

void arm_frame_tick(NodeId window) {
  // An empty scheduler stands for nothing to do: the application is in the background, the window
  // has no entry, or it has no callbacks.
  WindowFrameScheduler scheduler = with_ticks([&](WindowTickRegistry& ticks) {
    WindowFrameTicks* entry = ticks.background ? nullptr : find_ticks(ticks, window);
    if (entry == nullptr || entry->callbacks.empty()) return WindowFrameScheduler();
    return entry->scheduler ? entry->scheduler : root_frame_scheduler(window);
  });
  if (!scheduler) return;
  TickGuard guard =
      (*scheduler)([window](double frame_time) { on_window_frame(window, frame_time); });
  std::optional<TickGuard> unused;
  // The scheduler ran without the borrow and may have changed the entries, so the window is looked
  // up again before its guard is stored.
  with_ticks([&](WindowTickRegistry& ticks) {
    WindowFrameTicks* entry = find_ticks(ticks, window);
    if (entry == nullptr) {
      unused = std::move(guard);  // stopped meanwhile
    } else {
      // Keeps one request per window: a guard stored earlier is displaced here and cancelled
      // below, once the registry is released.
      unused = std::exchange(entry->pending, std::move(guard));
    }
  });
  cancel(std::move(unused));
}

void rearm_frame_ticks(bool background) {
  std::vector<std::pair<NodeId, std::optional<TickGuard>>> withdrawn;
  with_ticks([&](WindowTickRegistry& ticks) {
    if (ticks.background == background) return;
    ticks.background = background;
    // The flag is already switched when the windows are armed again below. Entering the background
    // therefore only withdraws requests, because arm_frame_tick then finds no scheduler, while
    // leaving it makes new ones.
    for (WindowFrameTicks& entry : ticks.windows) {
      if (entry.callbacks.empty()) continue;
      withdrawn.emplace_back(entry.window, std::exchange(entry.pending, std::nullopt));
    }
  });
  for (auto& [window, pending] : withdrawn) {
    cancel(std::move(pending));
    arm_frame_tick(window);
  }
}

void stop_frame_ticks(NodeId window) {
  // Holds the whole entry beyond the borrow, so its callbacks and scheduler are also destroyed
  // with the registry released. Stopping a window without an entry does nothing.
  std::optional<WindowFrameTicks> removed;
  with_ticks([&](WindowTickRegistry& ticks) {
    auto found =
        std::find_if(ticks.windows.begin(), ticks.windows.end(),
                     [&](const WindowFrameTicks& entry) { return entry.window == window; });
    if (found == ticks.windows.end()) return;
    removed = std::move(*found);
    ticks.windows.erase(found);
  });
  if (removed) cancel(std::move(removed->pending));
}

std::optional<double> first_frame_time() {
  return with_ticks([](WindowTickRegistry& ticks) { return ticks.first_frame_time; });
}

std::optional<double> last_frame_time() {
  return with_ticks([](WindowTickRegistry& ticks) { return ticks.last_frame_time; });
}

}  // namespace qor_core
