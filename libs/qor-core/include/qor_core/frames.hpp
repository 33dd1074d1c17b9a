#pragma once
// Frames: one-shot callbacks run on a widget's next frame-clock tick, and the frame registry that
// keeps animation timelines and at most one pending native tick per animated node, with a paused
// state for when the application is inactive. Main thread only; every operation releases its cell
// before it calls a closure, hook or guard, so those may use these operations again.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_records.hpp"

namespace qor_core {

// Frame callbacks: ids start at 1 and are never reused on the thread.
struct FrameCallbacks {
  std::uint64_t last_id = 0;
  std::unordered_map<std::uint64_t, qor::UniqueFunction<void(const FrameInfo&)>> callbacks;
};

// What the frame driver steps for a timeline; its record belongs to the animated value.
using FrameAnimation = std::shared_ptr<void>;

struct Timeline {
  bool ticked = false;  // set by the first tick after the timeline was (re)started
  double last_time = 0;
  NodeId node;
  FrameAnimation animation;
  std::uint64_t generation = 0;  // advanced whenever the pause state changes
  bool active = false;
};

struct FrameRequest {
  std::optional<TickGuard> cancel;  // of the pending native tick
  std::uint64_t generation = 0;
  bool pending = false;  // a native tick was requested and not delivered yet
  bool ticking = false;  // a delivered tick is being processed
};

// The node and the request generation a native tick was asked for.
struct TickRecord {
  NodeId node;
  std::uint64_t generation = 0;
};
using TickHook = qor::SharedFn<TickGuard(NodeId, TickRecord)>;

struct FrameRegistry {
  std::unordered_map<std::uint64_t, Timeline> timelines;
  std::unordered_map<NodeId, FrameRequest, NodeIdHash> frame_requests;
  TickHook tick_hook;
  bool paused = false;
};

// Registers `callback` and answers its id. Panics when the thread's state is gone.
std::uint64_t add_frame_callback(qor::UniqueFunction<void(const FrameInfo&)> callback);
// Removes the callback and runs it once, outside the cell; an unknown id does nothing.
void run_frame_callback_with(std::uint64_t id, const FrameInfo& info);
// Removes the callback without running it.
void remove_frame_callback(std::uint64_t id);

// C-callable forms for the native tick callback and its destroy notification: a panic is
// contained at the boundary, logged, and the recovery hook runs.
void run_frame_callback_guarded(std::uint64_t id, const FrameInfo& info) noexcept;
void remove_frame_callback_guarded(std::uint64_t id) noexcept;

// One entry of a node's tick list.
struct TimelineTick {
  std::uint64_t timeline = 0;
  std::uint64_t generation = 0;
  FrameAnimation animation;
};

// What advance_timeline answers.
struct TimelineAdvance {
  std::chrono::duration<double> time;
  std::chrono::duration<double> delta;
  std::optional<std::chrono::duration<double>> second_time;
};

// The nodes of all frame requests when the state changed; none when it already was `paused`.
std::optional<std::vector<NodeId>> set_frames_paused(bool paused);
// The tick hook and the new request generation when a native tick must be requested.
std::optional<std::pair<TickHook, std::uint64_t>> begin_frame_request(NodeId node);
void store_frame_cancel(NodeId node, TickGuard guard);
std::optional<TickGuard> take_frame_cancel(NodeId node);
// The node's active timelines by ascending id, when a tick of this generation was pending and the
// frame time is usable.
std::optional<std::vector<TimelineTick>> deliver_frame(NodeId node, std::uint64_t generation,
                                                       double frame_time);
void end_frame_tick(NodeId node);
std::optional<TimelineAdvance> advance_timeline(std::uint64_t timeline, std::uint64_t generation,
                                                double time, std::optional<double> second_time);
void stop_timeline(std::uint64_t timeline, std::uint64_t generation);

struct RemovedNodeFrames {
  std::optional<TickGuard> cancel;
  std::vector<Timeline> timelines;
};
RemovedNodeFrames remove_node_frames(NodeId node);

}  // namespace qor_core
