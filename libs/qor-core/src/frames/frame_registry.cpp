// The frame registry: timelines per animated node, at most one pending native tick per node, and
// the paused state. Guards and timelines taken out of the registry are handed back to the caller,
// so they are cancelled or dropped with the cell released.
#include <algorithm>
#include <cmath>
#include <utility>

#include "frames/frame_state.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_core {
namespace {

using Seconds = std::chrono::duration<double>;

thread_local constinit qor::ThreadSlot<qor::BorrowCell<FrameRegistry>> frame_registry_slot{
    "frame registry"};

// The borrow lasts as long as the caller's local variable, so a function holding it must not call
// another one here that borrows too.
auto registry() { return frame_registry_state().borrow_mut(); }

// Scans all timelines; the caller must already hold the borrow.
bool has_active_timeline(const FrameRegistry& frames, NodeId node) {
  return std::any_of(frames.timelines.begin(), frames.timelines.end(), [&](const auto& entry) {
    return entry.second.active && entry.second.node == node;
  });
}

}  // namespace

qor::BorrowCell<FrameRegistry>& frame_registry_state() {
  return record_beside_tree(frame_registry_slot);
}

// Returns nothing if the state is unchanged, otherwise the nodes with a request record, for the
// caller to act on.
std::optional<std::vector<NodeId>> set_frames_paused(bool paused) {
  auto frames = registry();
  if (frames->paused == paused) return std::nullopt;
  frames->paused = paused;
  for (auto& [id, timeline] : frames->timelines) {
    // Ticks already handed out carry the old generation, so advance_timeline refuses them.
    // Clearing ticked makes the next delta 0: with a last time of 5 s and the next tick at 65 s,
    // the 60 s gap is not counted.
    ++timeline.generation;
    timeline.ticked = false;
  }
  std::vector<NodeId> nodes;
  nodes.reserve(frames->frame_requests.size());
  for (const auto& entry : frames->frame_requests) nodes.push_back(entry.first);
  return nodes;
}

// Claims the node's single pending tick and returns the hook with the generation that tick must
// bring back. The hook is not called here, so the caller can run it with the cell released.
std::optional<std::pair<TickHook, std::uint64_t>> begin_frame_request(NodeId node) {
  auto frames = registry();
  if (frames->paused || !has_active_timeline(*frames, node) || !frames->tick_hook) {
    return std::nullopt;
  }
  FrameRequest& request = frames->frame_requests[node];
  // While a frame is being delivered, ticking also blocks a new request; it becomes possible again
  // after end_frame_tick.
  if (request.pending || request.ticking) return std::nullopt;
  ++request.generation;
  request.pending = true;
  return std::make_pair(frames->tick_hook, request.generation);
}

void store_frame_cancel(NodeId node, TickGuard guard) {
  // Destroyed after the inner block, so a replaced guard goes with the cell released.
  std::optional<TickGuard> replaced;
  {
    auto frames = registry();
    auto found = frames->frame_requests.find(node);
    if (found == frames->frame_requests.end()) return;  // the guard goes, uncancelled
    replaced = std::exchange(found->second.cancel, std::move(guard));
  }
}

// Hands over the guard for cancelling, but only if the node needs no more frames: the registry is
// paused or the node has no active timeline.
std::optional<TickGuard> take_frame_cancel(NodeId node) {
  auto frames = registry();
  if (!frames->paused && has_active_timeline(*frames, node)) return std::nullopt;
  auto found = frames->frame_requests.find(node);
  if (found == frames->frame_requests.end()) return std::nullopt;
  FrameRequest& request = found->second;
  // Makes a tick that still fires stale. If request 4 is cancelled (5) and a new one begins (6), a
  // late tick carrying 4 is refused even though a request is pending.
  ++request.generation;
  request.pending = false;
  return std::exchange(request.cancel, std::nullopt);
}

// Accepts the pending tick once and returns the node's active timelines to advance. A negative,
// NaN or too large frame time yields nothing, yet the request is used up by then, so a new one can
// begin.
std::optional<std::vector<TimelineTick>> deliver_frame(NodeId node, std::uint64_t generation,
                                                       double frame_time) {
  std::optional<TickGuard> fired;  // the one-shot tick already ran: dropped, not cancelled
  auto frames = registry();
  auto found = frames->frame_requests.find(node);
  if (found == frames->frame_requests.end()) return std::nullopt;
  FrameRequest& request = found->second;
  if (!request.pending || request.generation != generation) return std::nullopt;
  request.pending = false;
  fired = std::exchange(request.cancel, std::nullopt);
  // 2^64 seconds: beyond it the time has no meaning as a duration.
  if (!(frame_time >= 0) || frame_time >= 18446744073709551616.0) return std::nullopt;
  // From here on the caller must finish with end_frame_tick, or begin_frame_request would keep
  // refusing this node.
  request.ticking = true;
  std::vector<TimelineTick> ticks;
  for (const auto& [id, timeline] : frames->timelines) {
    if (timeline.active && timeline.node == node) {
      ticks.push_back(TimelineTick{id, timeline.generation, timeline.animation});
    }
  }
  // Ticks run in order of timeline id, whatever order the container has.
  std::sort(ticks.begin(), ticks.end(),
            [](const TimelineTick& a, const TimelineTick& b) { return a.timeline < b.timeline; });
  return ticks;
}

void end_frame_tick(NodeId node) {
  auto frames = registry();
  auto found = frames->frame_requests.find(node);
  if (found != frames->frame_requests.end()) found->second.ticking = false;
}

// Checks everything again, because work done since deliver_frame may have paused the registry or
// stopped or removed this timeline.
std::optional<TimelineAdvance> advance_timeline(std::uint64_t id, std::uint64_t generation,
                                                double time, std::optional<double> second_time) {
  auto frames = registry();
  if (frames->paused) return std::nullopt;
  auto found = frames->timelines.find(id);
  if (found == frames->timelines.end()) return std::nullopt;
  Timeline& timeline = found->second;
  if (!timeline.active || timeline.generation != generation) return std::nullopt;
  double tick = time;
  // Time does not run backwards within a timeline: after a last time of 2.0, a tick at 1.5 counts
  // as 2.0 with a delta of 0.
  if (timeline.ticked && !std::isnan(timeline.last_time) && timeline.last_time > tick) {
    tick = timeline.last_time;
  }
  double delta = timeline.ticked ? tick - timeline.last_time : 0.0;
  timeline.ticked = true;
  timeline.last_time = tick;
  TimelineAdvance advance{Seconds(tick), Seconds(delta), std::nullopt};
  // Compared with the adjusted tick, so in that example a second time of 1.8 is left out although
  // it is later than 1.5.
  if (second_time && std::isfinite(*second_time) && *second_time >= 0 && *second_time >= tick) {
    advance.second_time = Seconds(*second_time);
  }
  return advance;
}

// A stop that carries an outdated generation, such as one from before a pause, changes nothing.
void stop_timeline(std::uint64_t id, std::uint64_t generation) {
  auto frames = registry();
  auto found = frames->timelines.find(id);
  if (found == frames->timelines.end() || found->second.generation != generation) return;
  found->second.active = false;
  found->second.ticked = false;
}

// Takes out the node's timelines, active or not, and its request record, so a tick that arrives
// later finds no request and is ignored.
RemovedNodeFrames remove_node_frames(NodeId node) {
  RemovedNodeFrames removed;
  auto frames = registry();
  for (auto at = frames->timelines.begin(); at != frames->timelines.end();) {
    if (at->second.node == node) {
      removed.timelines.push_back(std::move(at->second));
      at = frames->timelines.erase(at);
    } else {
      ++at;
    }
  }
  auto found = frames->frame_requests.find(node);
  if (found != frames->frame_requests.end()) {
    removed.cancel = std::move(found->second.cancel);
    frames->frame_requests.erase(found);
  }
  return removed;
}

}  // namespace qor_core
