#pragma once
// Posting work to the main thread through the posters the host installs once at launch. The
// posting operations may be called from any thread.

#include <cstdint>
#include <memory>

#include "qor/function.hpp"

namespace qor_reactive {

using MainTask = qor::UniqueFunction<void()>;

// Schedules a task on the main loop at the next idle moment.
class MainPoster {
 public:
  virtual ~MainPoster() = default;
  virtual void post(MainTask task) = 0;
};

// Schedules a task on the main loop after a delay in milliseconds.
class DelayedPoster {
 public:
  virtual ~DelayedPoster() = default;
  virtual void post_after(std::uint32_t delay_ms, MainTask task) = 0;
};

// Installed once per process; the first installation wins. True when this call installed it.
bool install_main_poster(std::unique_ptr<MainPoster> poster);
bool install_delayed_poster(std::unique_ptr<DelayedPoster> poster);
bool main_poster_installed();

// Panics "qor-reactive: no main poster installed (backend not started)" before installation.
void post_main_task(MainTask task);
// Panics "qor-reactive: no delayed poster installed (backend not started)" before installation.
void post_main_task_after(std::uint32_t delay_ms, MainTask task);
// For other threads: false (the task is dropped) before installation, instead of panicking.
bool try_post_main_task(MainTask task);

}  // namespace qor_reactive
