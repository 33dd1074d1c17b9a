// The effect drain: ordering, the per-round re-run cap, the round limit and turn-end callbacks.

#include "qor_reactive/drain.hpp"

#include <algorithm>
#include <bit>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor_reactive/tracking.hpp"
#include "runtime_impl.hpp"

namespace qor_reactive {
namespace {

constexpr std::string_view kTarget = "qor_reactive";

using SortEntry = ReactiveRuntime::SortEntry;

bool sorts_before(const SortEntry& a, const SortEntry& b) noexcept {
  return a.major != b.major ? a.major < b.major : a.minor < b.minor;
}

// Stable sort of the taken list by (priority, level, sequence); stale keys sort last. The queue
// knows whether it is already in order (the marking walk queues a signal's subscribers in list
// order, mostly their creation order) or in exactly reverse order; only another list is sorted.
void sort_taken(ReactiveRuntime& rt, bool ascending, bool descending) {
  KeyList& list = rt.drain_list;
  if (list.size() < 2 || ascending) return;
  if (descending) {
    // Strictly descending keys: the reverse is the stable order. A key that went stale since it
    // was queued is passed over by the drain wherever it stands.
    std::reverse(list.begin(), list.end());
    return;
  }
  std::vector<SortEntry>& entries = rt.sort_buffer;
  entries.clear();
  for (NodeKey key : list) {
    if (const ReactiveNode* node = rt.nodes.get(key)) {
      entries.push_back({ReactiveRuntime::order_major(*node), node->sequence, key});
    } else {
      entries.push_back({(std::uint64_t{255} << 32) | 0xFFFF'FFFFu, ~std::uint64_t{0}, key});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), sorts_before);
  for (std::size_t i = 0; i < entries.size(); ++i) list[i] = entries[i].key;
}

bool take_pending() {
  auto rt = runtime_mut();
  rt->drain_list.clear();
  rt->forget_drain_cursor();
  if (rt->pending_effects.empty()) return false;
  rt->drain_list.swap(rt->pending_effects);
  bool ascending = (rt->pending_disorder & ReactiveRuntime::kNotAscending) == 0;
  bool descending = (rt->pending_disorder & ReactiveRuntime::kNotDescending) == 0;
  rt->forget_pending_order();
  sort_taken(*rt, ascending, descending);
  rt->drain_next = rt->drain_list.data();
  rt->drain_end = rt->drain_list.data() + rt->drain_list.size();
  return true;
}

// A run with node cleanups drops its edges first, so that nothing the cleanups write reaches it;
// otherwise its edges stay in place for the run to confirm (see ReactiveNode::confirmed).
bool prepare_run(ReactiveRuntime& rt, NodeKey key, ReactiveNode& node, BodyRef& body,
                 std::vector<Cleanup>& cleanups) {
  if (!node.effect) return false;
  body = node.effect;
  node.state = kClean;
  if (!node.has_cleanups) {
    rt.begin_rerun(node);
    rt.push_observer(key, node);
  } else {
    cleanups = rt.clear_sources(key);
  }
  return true;
}

// Ends a re-run whose body unwound: pops its observer entry and drops the edges it did not read
// again. Out of line: only unwinding reaches it.
[[gnu::noinline]] void end_unwound_rerun(NodeKey key) noexcept {
  RuntimeCell* cell = detail::runtime_slot.peek();
  if (cell == nullptr) return;
  auto rt = cell->try_borrow_mut();
  if (!rt) std::terminate();  // a second failure while unwinding
  (*rt)->pop_observer_entry();
  if (ReactiveNode* node = (*rt)->nodes.get(key)) (*rt)->end_rerun(*node);
}

// Stamps a finished run and drops the edges it did not read again. Its observer entry stays on
// top of the stack and the published observer is left for the caller to set: the next plain run
// takes the entry over; the slow path and the end of the drain pop it and refresh.
void finish_run(ReactiveRuntime& rt, NodeKey key) {
  if (ReactiveNode* node = rt.nodes.get_issued(key)) {
    rt.end_rerun(*node);
    node->computed_at = rt.clock;
  }
  rt.clock += 1;
}

void run_prepared(NodeKey key, BodyRef& body, std::vector<Cleanup>& cleanups) {
  if (!cleanups.empty()) {
    for (Cleanup& cleanup : cleanups) std::exchange(cleanup, nullptr)();
    cleanups.clear();
    runtime_mut()->push_observer(key);
  }
  try {
    body->run();
  } catch (...) {
    end_unwound_rerun(key);
    throw;
  }
}

// The rest of run_taken's step for a run that is not a plain dirty re-run: the re-run cap, the
// "check" state and runs with node cleanups. Takes a borrow of the runtime and releases it before
// any user code. Answers the key of the run it made (for the next step to finish), or the null key.
[[gnu::noinline]] NodeKey run_slow(RuntimeGuard held, std::uint64_t round, NodeKey key) {
  BodyRef body;  // the run's own reference; dropped after the runtime is released
  std::vector<Cleanup> cleanups;
  std::optional<qor::SourceLocation> capped;
  std::vector<NodeKey> sources;
  std::uint64_t computed_at = 0;
  {
    RuntimeGuard rt = std::move(held);
    ReactiveNode& node = rt->node(key);
    if (node.run_count > kRunsPerRound) {
      if (node.run_count == kRunsPerRound + 1) capped = node.created_at;
      node.state = kClean;
    } else if (node.state == kClean) {
      return NodeKey{};
    } else if (node.state == kDirty) {
      if (!prepare_run(*rt, key, node, body, cleanups)) return NodeKey{};
    } else {
      sources.reserve(node.sources.size());
      for (const Edge& edge : node.sources) sources.push_back(edge.node);
      computed_at = node.computed_at;
    }
  }
  if (capped) {
    qor::log(qor::Level::Warn, kTarget,
             "qor-reactive: effect created at {} exceeded the re-run cap; skipping it for the rest "
             "of this drain (the next source write re-arms it)",
             *capped);
    return NodeKey{};
  }
  if (!body) {
    // State "check": run only when a source really changed since the last run.
    bool changed = false;
    for (NodeKey source : sources) {
      update_if_necessary(source);
      auto rt = runtime_mut();
      const ReactiveNode* read = rt->nodes.get(source);
      if (read != nullptr && read->changed_at > computed_at) {
        changed = true;
        break;
      }
    }
    {
      auto rt = runtime_mut();
      if (!changed) {
        if (ReactiveNode* node = rt->nodes.get(key)) node->state = kClean;
        return NodeKey{};
      }
      if (!prepare_run(*rt, key, rt->node(key), body, cleanups)) return NodeKey{};
    }
  }
  run_prepared(key, body, cleanups);
  return key;
}

// The thread's runtime for a stretch that calls no user code, taken without setting the borrow
// (see runtime_for_plain_access). When the thread has no runtime or it is held, the
// borrowed lookup makes it or panics, as runtime_mut does.
[[gnu::noinline]] ReactiveRuntime& runtime_unheld_slow() { return *runtime_mut(); }
[[gnu::always_inline]] inline ReactiveRuntime& runtime_unheld() {
  if (ReactiveRuntime* rt = runtime_for_plain_access()) [[likely]]
    return *rt;
  return runtime_unheld_slow();
}
// The same after a body returned: borrows are scoped, so a body leaves the runtime free, and only
// whether the thread still has one is in question.
[[gnu::always_inline]] inline ReactiveRuntime& runtime_after_body() {
  if (ReactiveRuntime* rt = detail::read_path.runtime) [[likely]]
    return *rt;
  return runtime_unheld_slow();
}

// Runs the taken list to its end. The run before each key is finished in the same step that
// picks the key, as nothing runs in between. A dirty effect without node cleanups, under the
// re-run cap, is the common case and is run here. A step calls no user code before the body, so
// it takes the runtime without the borrow; only the slow path borrows it. The runtime is looked
// up at every step: a body may have torn the thread's state down, and a run of a runtime that is
// gone is not finished in its successor.
//
// Between steps the drain's own entry is on top of the observer stack (drain_effects pushes it
// for each round): the finished run's, or a null placeholder. Each plain run takes it over, so a
// step neither pushes nor pops. Only a reset inside a run empties the stack under it (a body's
// own pushes are popped by the time it returns, also on a runtime it made), and the next run then
// pushes afresh.
void run_taken(std::uint64_t round) {
  const std::uint64_t identity = runtime_unheld().identity;
  // The run the next step finishes (the null key when there is none), kept as the one word a key
  // is in memory: as two halves it took two registers across the body and was spilled.
  std::uint64_t word = 0;
  for (;;) {
    BodyRef body;  // the run's own reference; dropped after the step
    {
      ReactiveRuntime& r = runtime_after_body();
      const NodeKey* next = r.drain_next;
      if (next == r.drain_end) {
        // A runtime that took the place of the list's own has no list under way (a drain it ran
        // inside the body finished its own), so only an ended list needs the check.
        if (word != 0 && r.identity == identity) finish_run(r, std::bit_cast<NodeKey>(word));
        return;
      }
      if (word != 0) [[likely]]
        finish_run(r, std::bit_cast<NodeKey>(word));
      word = std::bit_cast<std::uint64_t>(*next);
      r.drain_next = next + 1;
      ReactiveNode* node = r.nodes.get_issued(std::bit_cast<NodeKey>(word));
      if (node == nullptr) {
        word = 0;
        continue;
      }
      // Written without a branch, so that the round is loaded once.
      std::uint32_t run_count = node->run_round == round ? node->run_count + 1 : 1;
      node->run_round = round;
      node->run_count = run_count;
      if (run_count > kRunsPerRound || node->state != kDirty || !node->effect ||
          node->has_cleanups) [[unlikely]] {
        node->queued = false;
        // The slow path's run brings its own entry, and leaves it on top as a plain run does.
        r.pop_observer_entry();
        word = std::bit_cast<std::uint64_t>(
            run_slow(runtime_mut(), round, std::bit_cast<NodeKey>(word)));
        if (word == 0) runtime_after_body().push_observer_placeholder();
        continue;
      }
      body = node->effect;
      node->queued = false;
      node->state = kClean;
      r.begin_rerun(*node);
      if (!r.observer_stack.empty()) [[likely]] {
        r.replace_observer_for_rerun(std::bit_cast<NodeKey>(word), *node);
      } else {
        r.push_observer(std::bit_cast<NodeKey>(word), *node);
      }
    }
    // A handler rather than a guard object: a guard's key went to the stack on every step, the
    // handler finds it in the register it lives in.
    try {
      body->run();
    } catch (...) {
      end_unwound_rerun(std::bit_cast<NodeKey>(word));
      throw;
    }
  }
}

void restore_batch_depth(std::uint32_t depth) {
  RuntimeCell* cell = detail::runtime_slot.peek();
  if (cell == nullptr) return;
  auto rt = cell->try_borrow_mut();
  if (!rt) std::terminate();  // a second failure while restoring
  (*rt)->batch_depth = depth;
}

void rearm(ReactiveRuntime& rt, const KeyList& keys) {
  for (NodeKey key : keys) {
    if (ReactiveNode* node = rt.nodes.get(key)) {
      node->queued = false;
      node->state = kClean;
    }
  }
}

}  // namespace

NodeKey create_effect(BodyRef body, std::uint8_t priority, qor::SourceLocation created_at) {
  return create_effect(body.forget(), priority, created_at);
}

namespace {

// Inserts the effect node and makes it the observer of its first run, under a borrow.
[[gnu::noinline]] NodeKey begin_first_run_borrowed(EffectBody* body, std::uint8_t priority,
                                                   qor::SourceLocation created_at) {
  auto rt = runtime_mut();
  body->retain();  // the node's reference
  NodeKey key =
      rt->insert_effect_node(rt->current_owner, BodyRef::adopt(body), priority, created_at);
  rt->push_observer(key, rt->nodes.record_at(key.index));  // just inserted: live
  return key;
}

// The same; the common case makes no call: the runtime exists and is free, the node fits in its
// owner's run and the observer stack has room.
[[gnu::always_inline]] inline NodeKey begin_first_run(EffectBody* body, std::uint8_t priority,
                                                      qor::SourceLocation created_at) {
  if (ReactiveRuntime* rt = runtime_for_plain_access()) [[likely]] {
    Owner* parent = rt->owner_with_room(rt->current_owner);
    if (parent != nullptr && rt->observer_stack.has_room()) [[likely]] {
      body->retain();  // the node's reference
      NodeKey key = rt->fill_fresh_node(parent->run_next++, NodeKind::Effect, priority,
                                        parent->level, created_at);
      ReactiveNode& node = rt->nodes.record_at(key.index);
      node.effect.fill_empty(body);
      rt->push_observer(key, node);
      return key;
    }
  }
  return begin_first_run_borrowed(body, priority, created_at);
}

// Pops the first run's observer entry and stamps the run (the node may be gone by now).
[[gnu::always_inline]] inline void end_first_run_on(ReactiveRuntime& rt, NodeKey key) {
  rt.pop_observer_entry();
  if (ReactiveNode* node = rt.nodes.get_issued(key)) node->computed_at = rt.clock;
  rt.clock += 1;
}

[[gnu::noinline]] void end_first_run_borrowed(NodeKey key) {
  end_first_run_on(*runtime_mut(), key);
}

}  // namespace

NodeKey create_effect(EffectBody* body, std::uint8_t priority, qor::SourceLocation created_at) {
  // The run's own reference, dropped with the runtime free: a run that disposes its own owner
  // still finishes on an intact body.
  BodyRef running = BodyRef::adopt(body);
  NodeKey key = begin_first_run(body, priority, created_at);
  {
    ObserverPopGuard guard;
    body->run();
    guard.dismiss();
  }
  // The common case makes no call; the borrowed one also covers a body that tore the thread's
  // state down.
  if (ReactiveRuntime* rt = runtime_for_plain_access()) [[likely]] {
    end_first_run_on(*rt, key);
  } else {
    end_first_run_borrowed(key);
  }
  return key;
}

TurnEndCallbacks take_turn_end_callbacks() {
  TurnEndCallbacks taken;
  auto rt = runtime_mut();
  rt->draining = false;
  rt->drain_scheduled = false;
  if (!rt->turn_end_once.empty()) taken.once = std::exchange(rt->turn_end_once, {});
  taken.persistent = rt->turn_end_persistent_run;
  return taken;
}

void drain_effects() {
  {
    auto rt = runtime_mut();
    if (rt->draining) return;
    rt->draining = true;
  }
  for (std::uint32_t round = 1;; ++round) {
    std::uint64_t serial;
    {
      auto rt = runtime_mut();
      serial = ++rt->round_serial;
      rt->push_observer_placeholder();  // the runs' entry (see run_taken)
    }
    while (take_pending()) run_taken(serial);
    runtime_unheld().pop_observer_entry();
    TurnEndCallbacks callbacks = take_turn_end_callbacks();
    for (auto& callback : callbacks.once) std::exchange(callback, nullptr)();
    if (callbacks.persistent) {
      for (const auto& callback : *callbacks.persistent) (*callback)();
    }
    {
      auto rt = runtime_mut();
      if (rt->pending_effects.empty()) return;
      rt->draining = true;
      if (round < kDrainRounds) continue;
      rt->draining = false;
    }
    qor::log(qor::Level::Warn, kTarget,
             "qor-reactive: turn-end callbacks still scheduling work after {} rounds; deferring "
             "the rest to the next turn",
             kDrainRounds);
    return;
  }
}

void flush_effects() {
  std::uint32_t saved;
  {
    auto rt = runtime_mut();
    saved = std::exchange(rt->batch_depth, 0);
  }
  struct Restore {
    std::uint32_t depth;
    ~Restore() { restore_batch_depth(depth); }
  } restore{saved};
  drain_effects();
}

void reset_runtime() {
  std::vector<Cleanup> dropped;  // destroyed unrun, after the runtime is released
  auto rt = runtime_mut();
  rt->draining = false;
  rt->drain_scheduled = false;
  rt->batch_depth = 0;
  dropped = std::exchange(rt->turn_end_once, {});
  rearm(*rt, rt->drain_list);
  rearm(*rt, rt->pending_effects);
  rt->drain_list.clear();
  rt->forget_drain_cursor();
  rt->pending_effects.clear();
  rt->forget_pending_order();
  rt->observer_stack.clear();
  rt->refresh_observer();
  rt->current_owner = rt->root_owner;
}

}  // namespace qor_reactive
