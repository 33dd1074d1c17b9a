// The queue that carries tasks from other threads to the main loop.
#include "input/cross_thread_tasks.hpp"

#include <glib.h>

#include <deque>
#include <mutex>
#include <utility>

#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

struct CrossThreadQueue {
  std::mutex mutex;
  std::deque<CrossThreadTask> tasks;
};

CrossThreadQueue& cross_thread_queue() {
  static CrossThreadQueue& queue = *new CrossThreadQueue;  // leaked: workers may outlive main
  return queue;
}

// One idle source per handed task; each takes the oldest waiting task.
gboolean run_next_task(gpointer) noexcept {
  return qor::ffi_guard(gboolean{G_SOURCE_REMOVE}, []() -> gboolean {
    CrossThreadTask task;
    {
      CrossThreadQueue& queue = cross_thread_queue();
      const std::lock_guard lock(queue.mutex);
      if (queue.tasks.empty()) return G_SOURCE_REMOVE;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    task();
    return G_SOURCE_REMOVE;
  });
}

}  // namespace

void post_from_any_thread(CrossThreadTask task) {
  {
    CrossThreadQueue& queue = cross_thread_queue();
    const std::lock_guard lock(queue.mutex);
    queue.tasks.push_back(std::move(task));
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_next_task, nullptr, nullptr);
}

}  // namespace qor_toolkit_gtk
