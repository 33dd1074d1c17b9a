// The process-wide posters.

#include "qor_reactive/posting.hpp"

#include "qor/panic.hpp"
#include "qor/set_once.hpp"

namespace qor_reactive {
namespace {

// Keeps one main poster and one delayed poster for the whole process and forwards tasks to them.
// The install functions fill the two cells independently, and posting looks its cell up on each
// call. Posting before the matching install panics, except through try_post_main_task.
qor::SetOnce<std::unique_ptr<MainPoster>>& main_poster() {
  // Initialized at compile time, so first use needs no guard.
  static constinit qor::SetOnce<std::unique_ptr<MainPoster>> cell;
  return cell;
}

qor::SetOnce<std::unique_ptr<DelayedPoster>>& delayed_poster() {
  static constinit qor::SetOnce<std::unique_ptr<DelayedPoster>> cell;
  return cell;
}

}  // namespace

bool install_main_poster(std::unique_ptr<MainPoster> poster) {
  return main_poster().set(std::move(poster));
}

bool install_delayed_poster(std::unique_ptr<DelayedPoster> poster) {
  return delayed_poster().set(std::move(poster));
}

bool main_poster_installed() { return main_poster().is_set(); }

void post_main_task(MainTask task) {
  const std::unique_ptr<MainPoster>* poster = main_poster().get();
  if (poster == nullptr) qor::panic("qor-reactive: no main poster installed (backend not started)");
  (*poster)->post(std::move(task));
}

void post_main_task_after(std::uint32_t delay_ms, MainTask task) {
  const std::unique_ptr<DelayedPoster>* poster = delayed_poster().get();
  if (poster == nullptr) {
    qor::panic("qor-reactive: no delayed poster installed (backend not started)");
  }
  (*poster)->post_after(delay_ms, std::move(task));
}

// On false the task is destroyed unrun along with the parameter.
bool try_post_main_task(MainTask task) {
  const std::unique_ptr<MainPoster>* poster = main_poster().get();
  if (poster == nullptr) return false;
  (*poster)->post(std::move(task));
  // Says only that the poster was handed the task, not that it ran.
  return true;
}

}  // namespace qor_reactive
