// The GLib posters, the routine every posted task runs through, and the reactive hooks.
#include "qor_core/posters.hpp"

#include <glib.h>

#include <memory>
#include <utility>

#include "qor/any_box.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/runtime.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kTarget = "qor_core";

using Task = qor::UniqueFunction<void()>;

// The source owns the heap task until it runs or the source goes away unrun.
gboolean run_source_task(gpointer data) noexcept {
  auto* task = static_cast<Task*>(data);
  qor::ffi_guard([task] { run_posted_task(std::move(*task)); });
  return G_SOURCE_REMOVE;
}

void free_source_task(gpointer data) noexcept { delete static_cast<Task*>(data); }

class GlibMainPoster final : public qor_reactive::MainPoster {
 public:
  void post(qor_reactive::MainTask task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_source_task, new Task(std::move(task)),
                    free_source_task);
  }
};

class GlibDelayedPoster final : public qor_reactive::DelayedPoster {
 public:
  void post_after(std::uint32_t delay_ms, qor_reactive::MainTask task) override {
    g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run_source_task, new Task(std::move(task)),
                       free_source_task);
  }
};

// The drain runs from an idle source of its own, not through the main poster.
void request_drain_from_idle() {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_source_task,
                  new Task([] { run_when_tree_free([] { qor_reactive::drain_effects(); }); }),
                  free_source_task);
}

qor::AnyBox spawn_from_hook(qor::AnyBox task) {
  auto* future = task.get_if<qor::BoxedFuture<qor::Unit>>();
  if (future == nullptr) qor::panic("qor_core: the task hook takes a BoxedFuture<Unit>");
  return qor::AnyBox::make<TaskHandle>(TaskHandle{spawn_presentation_task(std::move(*future))});
}

}  // namespace

void run_boxed_now(qor::UniqueFunction<void()> task) {
  try {
    task();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    if (qor::log_enabled(qor::Level::Warn)) {
      qor::log(qor::Level::Warn, kTarget,
               "a posted main-thread task panicked and was contained — the app continues, but "
               "reactive/UI state may be inconsistent until the next interaction. Cause: {}",
               qor::panic_text(std::current_exception(), "unknown panic"));
    }
    qor_reactive::reset_runtime();
  }
}

void run_posted_task(qor::UniqueFunction<void()> task) {
  run_when_tree_free([task = std::move(task)]() mutable { run_boxed_now(std::move(task)); });
}

bool install_glib_posters() {
  const bool main = qor_reactive::install_main_poster(std::make_unique<GlibMainPoster>());
  const bool delayed = qor_reactive::install_delayed_poster(std::make_unique<GlibDelayedPoster>());
  return main && delayed;
}

void install_reactive_hooks() {
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>(request_drain_from_idle));
  qor_reactive::install_task_hook(qor::share_fn<qor::AnyBox(qor::AnyBox)>(spawn_from_hook));
  TreeAccessHook hook =
      qor::share_fn<TickGuard(NodeId, qor::UniqueFunction<void(qor::AnyRef)>)>(tree_access_hook);
  TreeAccessHook previous;
  {
    auto services = tree_state().services.borrow_mut();
    previous = std::exchange(services->tree_access_hook, std::move(hook));
  }
}

TickGuard tree_access_hook(NodeId node, qor::UniqueFunction<void(qor::AnyRef)> callback) {
  TreeState& state = tree_state();
  TickGuard handle;
  {
    auto slot = state.tree.borrow_mut();
    if (!*slot) detail::panic_no_tree();
    handle = (*slot)->add_tick_callback(node, std::move(callback));
  }
  finish_tree_use(state);
  return handle;
}

TreeAccessHook installed_tree_access_hook() {
  return tree_state().services.borrow()->tree_access_hook;
}

void push_drain_hook() {
  qor_reactive::add_turn_end_callback(
      qor::share_fn<void()>([] { with_tree([](Tree& tree) { tree.commit_layout(); }); }));
}

}  // namespace qor_core
