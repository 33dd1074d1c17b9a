#pragma once
// Running effects: creation with the first run, the drain that re-runs queued effects in a fixed
// order, the turn-end callbacks that end each drain round, and the reset after a contained panic.

#include <cstdint>
#include <memory>
#include <vector>

#include "qor/function.hpp"
#include "qor/source_location.hpp"
#include "qor_reactive/effect_body.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_reactive {

inline constexpr std::uint32_t kDrainRounds = 8;
inline constexpr std::uint32_t kRunsPerRound = 100;

// Makes an effect node under the current owner and runs its body once, now, with the new node
// as the observer. Used by every effect form.
NodeKey create_effect(BodyRef body, std::uint8_t priority, qor::SourceLocation created_at);
// The same taking over the reference `body` carries (a body fresh from make_body): the caller
// keeps no handle of its own to drop after the call.
NodeKey create_effect(EffectBody* body, std::uint8_t priority, qor::SourceLocation created_at);

// Runs the queued effects by (priority, owner level, creation sequence) until none is left, each
// round ending with the one-shot and then the persistent turn-end callbacks; at most 8 rounds.
// Returns at once when a drain is already running. A panic in a body, cleanup or callback leaves
// the drain; until reset_runtime, further drains return at once.
void drain_effects();

// Drains now even inside a batch; the batch depth is put back afterwards.
void flush_effects();

// After the host contained a panic: clears the drain flags, the batch depth, the queue, the
// observer stack and the one-shot callbacks (unrun), and makes the root owner current. Effects
// the panic left queued are re-armed: the next write to one of their sources queues them again.
void reset_runtime();

struct TurnEndCallbacks {
  std::vector<qor::UniqueFunction<void()>> once;
  // Registration order; shared with the runtime, which replaces rather than changes it. Null
  // when there is none.
  std::shared_ptr<const std::vector<qor::SharedFn<void()>>> persistent;
};
// Clears `draining` and `drain_scheduled`, takes the one-shot list and shares the persistent one.
TurnEndCallbacks take_turn_end_callbacks();

}  // namespace qor_reactive
