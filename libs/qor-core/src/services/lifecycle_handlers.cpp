// Lifecycle phases: registration, dispatch, undeliverable-phase warnings and the at-exit hook.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "services/exit_summary.hpp"
#include "windows/window_frame_ticks.hpp"

namespace qor_core {
namespace {

// Keeps the handlers of each lifecycle phase in a thread-local record and runs them when a phase
// is dispatched, so they must be registered on the thread that dispatches. dispatch_lifecycle does
// the teardown that belongs before the handlers of the two ending phases, then
// run_lifecycle_handlers calls them in registration order and contains what they throw. DidExit
// passes once per process and ends with the exit line. A separate pass warns about handlers whose
// phase the backend never delivers.
constexpr std::string_view kLifecycleLog = "qor_core::lifecycle";

// Indexed by phase code, so the order must follow the enum. The length also sizes the handler
// table.
constexpr std::array<std::string_view, 9> kPhaseNames = {"WillLaunch",
                                                         "DidLaunch",
                                                         "DidBecomeActive",
                                                         "WillResignActive",
                                                         "WillEnterForeground",
                                                         "DidEnterBackground",
                                                         "DidReceiveMemoryWarning",
                                                         "WillTerminate",
                                                         "DidExit"};

// Process-wide, unlike the handlers: DidExit counts once whichever thread dispatches it.
constinit std::atomic<bool> did_exit{false};

using LifecycleHandler = qor::SharedFn<void()>;

// The thread's lifecycle record: the handlers of each phase and the phases already warned about.
struct LifecycleState {
  std::array<std::vector<LifecycleHandler>, kPhaseNames.size()> handlers;  // by phase code
  // Nine phases fit in sixteen bits; more than sixteen would need a wider type.
  std::uint16_t warned_phases = 0;                                         // bit per phase code
};

thread_local constinit qor::ThreadSlot<qor::BorrowCell<LifecycleState>> lifecycle_slot{"lifecycle"};

qor::BorrowCell<LifecycleState>& lifecycle_state() { return record_beside_tree(lifecycle_slot); }

std::size_t code(LifecyclePhase phase) { return static_cast<std::size_t>(phase); }

// The answer used when no tree can be asked: the three phases named here count as undelivered, the
// other six as delivered.
bool delivered_without_tree(LifecyclePhase phase) {
  return phase != LifecyclePhase::WillEnterForeground &&
         phase != LifecyclePhase::DidEnterBackground &&
         phase != LifecyclePhase::DidReceiveMemoryWarning;
}

void warn_undeliverable_phase(LifecyclePhase phase) {
  if (lifecycle_supported(phase)) return;
  {
    auto state = lifecycle_state().borrow_mut();
    // Phase code 6 gives the bit 64. It is set before logging, so each phase is warned about at
    // most once per thread, and the borrow ends before the log call.
    const auto bit = static_cast<std::uint16_t>(1U << code(phase));
    if ((state->warned_phases & bit) != 0) return;
    state->warned_phases |= bit;
  }
  qor::log(qor::Level::Warn, kLifecycleLog,
           "an `on_lifecycle({})` handler was registered, but this backend never delivers that "
           "phase, so it will not run. Guard it with `qor::lifecycle_supported(..)` or a "
           "`qor::require_lifecycle!(..)` compile-time check (docs/lifecycle.md).",
           lifecycle_phase_name(phase));
}

// An exception leaving a noexcept function ends in std::terminate, so everything is caught here.
void exit_hook() noexcept {
  try {
    dispatch_lifecycle(LifecyclePhase::DidExit);
  } catch (...) {
    // Nothing can be reported once the process is ending.
  }
}

}  // namespace

std::string_view lifecycle_phase_name(LifecyclePhase phase) noexcept {
  return code(phase) < kPhaseNames.size() ? kPhaseNames[code(phase)] : std::string_view("?");
}

void on_lifecycle(LifecyclePhase phase, qor::SharedFn<void()> handler) {
  // Handlers are only appended, so one registered twice runs twice. The phase's code must lie
  // inside the table.
  lifecycle_state().borrow_mut()->handlers[code(phase)].push_back(std::move(handler));
}

bool lifecycle_supported(LifecyclePhase phase) {
  // An empty answer means the tree could not be used, which differs from a tree that answers
  // false.
  if (auto answer =
          try_with_tree([phase](Tree& tree) { return TreeHandlers(tree).delivers_phase(phase); })) {
    return *answer;
  }
  return delivered_without_tree(phase);
}

void run_lifecycle_handlers(LifecyclePhase phase) {
  // Frame ticks are re-armed ahead of the early return below, so this happens even for a phase
  // without handlers.
  if (phase == LifecyclePhase::DidBecomeActive || phase == LifecyclePhase::WillEnterForeground) {
    rearm_frame_ticks(false);
  } else if (phase == LifecyclePhase::DidEnterBackground) {
    rearm_frame_ticks(true);
  }
  // A copy, so the record is not borrowed while handlers run: a handler may register another,
  // which first runs at the next dispatch of its phase.
  std::vector<LifecycleHandler> handlers = lifecycle_state().borrow()->handlers[code(phase)];
  if (handlers.empty()) return;
  bool panicked = false;
  qor_reactive::batch([&] {
    for (const LifecycleHandler& handler : handlers) {
      try {
        (*handler)();
      } catch (const std::bad_alloc&) {
        // Running out of memory is not contained: it leaves the batch, and the remaining handlers
        // are skipped.
        throw;
      } catch (...) {
        panicked = true;
        qor::log(qor::Level::Warn, kLifecycleLog,
                 "an on_lifecycle({}) handler panicked and was contained — the app continues.",
                 lifecycle_phase_name(phase));
      }
    }
  });
  // Done once, after the batch has closed, however many handlers threw.
  if (panicked) qor_reactive::reset_runtime();
}

void dispatch_lifecycle(LifecyclePhase phase) {
  if (phase == LifecyclePhase::DidExit) {
    // A second DidExit, such as the exit hook's after an explicit dispatch, stops here and writes
    // no second line.
    if (did_exit.exchange(true)) return;
    // At process exit the thread's state may already be gone: then only the line is written.
    if (peek_tree_state() != nullptr) {
      shutdown_presentations();
      run_lifecycle_handlers(phase);
    }
    log_exit_summary();
    return;
  }
  if (phase == LifecyclePhase::WillTerminate) {
    // Handlers of this phase run after the windows and presentations have been shut down.
    teardown_windows();
    shutdown_presentations();
  }
  run_lifecycle_handlers(phase);
}

void warn_undeliverable_lifecycle_handlers() {
  // The phases are collected first because warn_undeliverable_phase borrows the same record
  // mutably, which would clash with the shared borrow held here.
  std::vector<LifecyclePhase> phases;
  {
    auto state = lifecycle_state().borrow();
    for (std::size_t i = 0; i < state->handlers.size(); ++i) {
      if (!state->handlers[i].empty()) phases.push_back(static_cast<LifecyclePhase>(i));
    }
  }
  for (LifecyclePhase phase : phases) warn_undeliverable_phase(phase);
}

// std::atexit functions run on a return from main or on std::exit, not on abort.
void register_exit_hook() { std::atexit(exit_hook); }

void reset_did_exit_for_tests() noexcept { did_exit.store(false); }

}  // namespace qor_core
