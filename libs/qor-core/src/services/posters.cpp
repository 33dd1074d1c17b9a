// The GLib posters, the routine every posted task runs through, and the reactive hooks.
#include "qor_core/posters.hpp"

#include <glib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "layout/layout_commit.hpp"
#include "qor/any_box.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kPostersLog = "qor_core";

// The thread's tick hook, installed with the reactive hooks.
thread_local constinit qor::ThreadSlot<qor::BorrowCell<TreeAccessHook>> tree_access_hook_slot{
    "tree access hook"};

qor::BorrowCell<TreeAccessHook>& tree_access_hook_cell() {
  return record_beside_tree(tree_access_hook_slot);
}

using Task = qor::UniqueFunction<void()>;

// The source owns the heap task until it runs or the source goes away unrun.
gboolean run_source_task(gpointer data) noexcept {
  auto* task = static_cast<Task*>(data);
  qor::ffi_guard([task] { run_posted_task(std::move(*task)); });
  return G_SOURCE_REMOVE;
}

void free_source_task(gpointer data) noexcept { delete static_cast<Task*>(data); }

// No delay: an idle source, as the main poster's; a delay: a timeout source.
using Delay = std::optional<std::uint32_t>;

void add_main_loop_source(Delay delay_ms, Task task) {
  if (!delay_ms) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_source_task, new Task(std::move(task)),
                    free_source_task);
  } else {
    g_timeout_add_full(G_PRIORITY_DEFAULT, *delay_ms, run_source_task, new Task(std::move(task)),
                       free_source_task);
  }
}

// Tasks posted from other threads cross over here, under a lock the thread checkers see; the
// main loop is only woken from those threads. A source of the main thread's loop then adds them
// as idle and timeout sources in post order, so GLib's own records are only touched on the main
// thread.
struct CrossThreadQueue {
  std::thread::id main_thread;
  std::mutex lock;
  std::vector<std::pair<Delay, Task>> tasks;
  bool has_tasks() {
    const std::lock_guard<std::mutex> hold(lock);
    return !tasks.empty();
  }
};

// Set once by install_glib_posters on the main thread, then read by every thread.
CrossThreadQueue* cross_thread_queue = nullptr;

gboolean queue_ready(GSource*, gint* timeout) noexcept {
  *timeout = -1;
  return qor::ffi_guard(FALSE, [] { return cross_thread_queue->has_tasks() ? TRUE : FALSE; });
}

gboolean queue_check(GSource*) noexcept {
  return qor::ffi_guard(FALSE, [] { return cross_thread_queue->has_tasks() ? TRUE : FALSE; });
}

gboolean queue_dispatch(GSource*, GSourceFunc, gpointer) noexcept {
  qor::ffi_guard([] {
    std::vector<std::pair<Delay, Task>> arrived;
    {
      const std::lock_guard<std::mutex> hold(cross_thread_queue->lock);
      arrived.swap(cross_thread_queue->tasks);
    }
    for (auto& [delay_ms, task] : arrived) add_main_loop_source(delay_ms, std::move(task));
  });
  return G_SOURCE_CONTINUE;
}

GSourceFuncs queue_source_funcs = {queue_ready, queue_check, queue_dispatch,
                                   nullptr,     nullptr,     nullptr};

void attach_cross_thread_queue() {
  cross_thread_queue = new CrossThreadQueue{std::this_thread::get_id(), {}, {}};
  GSource* source = g_source_new(&queue_source_funcs, sizeof(GSource));
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void post_to_main_loop(Delay delay_ms, Task task) {
  if (std::this_thread::get_id() == cross_thread_queue->main_thread) {
    add_main_loop_source(delay_ms, std::move(task));
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(cross_thread_queue->lock);
    cross_thread_queue->tasks.emplace_back(delay_ms, std::move(task));
  }
  g_main_context_wakeup(nullptr);
}

class GlibMainPoster final : public qor_reactive::MainPoster {
 public:
  void post(qor_reactive::MainTask task) override {
    post_to_main_loop(std::nullopt, std::move(task));
  }
};

class GlibDelayedPoster final : public qor_reactive::DelayedPoster {
 public:
  void post_after(std::uint32_t delay_ms, qor_reactive::MainTask task) override {
    post_to_main_loop(delay_ms, std::move(task));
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
      qor::log(qor::Level::Warn, kPostersLog,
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
  if (qor_reactive::main_poster_installed()) return false;
  attach_cross_thread_queue();
  const bool main = qor_reactive::install_main_poster(std::make_unique<GlibMainPoster>());
  const bool delayed = qor_reactive::install_delayed_poster(std::make_unique<GlibDelayedPoster>());
  return main && delayed;
}

void install_reactive_hooks() {
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>(request_drain_from_idle));
  qor_reactive::install_task_hook(qor::share_fn<qor::AnyBox(qor::AnyBox)>(spawn_from_hook));
  TreeAccessHook hook =
      qor::share_fn<TickGuard(NodeId, qor::UniqueFunction<void(const FrameInfo&)>)>(
          tree_access_hook);
  TreeAccessHook previous;
  {
    auto installed = tree_access_hook_cell().borrow_mut();
    previous = std::exchange(*installed, std::move(hook));
  }
  // What an effect builds or changes in the tree is only marked; every host that drains effects
  // needs the commit after it, or a branch shown by an effect keeps its widgets where they were
  // put, all at its origin.
  install_layout_commit();
}

TickGuard tree_access_hook(NodeId node, qor::UniqueFunction<void(const FrameInfo&)> callback) {
  TreeState& state = tree_state();
  TickGuard handle;
  {
    auto slot = state.tree.borrow_mut();
    if (!*slot) detail::panic_no_tree();
    handle = TreeHandlers(**slot).add_tick_callback(node, std::move(callback));
  }
  finish_tree_use(state);
  return handle;
}

TreeAccessHook installed_tree_access_hook() { return *tree_access_hook_cell().borrow(); }

void push_drain_hook() { install_layout_commit(); }

}  // namespace qor_core
