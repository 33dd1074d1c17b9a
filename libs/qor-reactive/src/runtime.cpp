// The runtime record: construction, node and owner insertion, the dependency edges and the
// marking walk.

#include "runtime_impl.hpp"

#include <algorithm>
#include <atomic>

#include "block_cache_impl.hpp"
#include "qor/panic.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_reactive {
namespace detail {

void panic_table_full() { qor::panic("arena is full"); }

// The block cache is created first so that it is torn down after the runtime, whose nodes give
// their blocks back to it.
RuntimeCell& create_runtime() {
  block_cache_slot.get();
  return runtime_slot.get();
}

}  // namespace detail

namespace {

[[noreturn]] void panic_stale_node() { qor::panic("qor-reactive: stale node key"); }
[[noreturn]] void panic_stale_owner() { qor::panic("qor-reactive: stale owner key"); }
#ifndef NDEBUG
[[noreturn]] void panic_misplaced_owner() {
  qor::panic("qor-reactive: a leaving owner is not where its parent's children list has it");
}
#endif

// A node's value or body at its owner's disposal. One another holder keeps, or whose drop runs no
// code of its own, goes now (a quiet one nobody else holds back to the free lists, without the
// call through its destroy function or destructor); the others wait in `later` until the runtime
// is released.
template <typename Ref>
[[gnu::noinline]] void release_rest_at_disposal(Ref& ref, std::vector<Ref>& later) {
  auto* record = ref.get();
  if (record->ref_count() > 1) {
    ref = Ref();
  } else if (record->drops_quietly()) {
    ref = Ref();
  } else {
    later.push_back(std::move(ref));
  }
}

// The common case inline: the last reference to a record kept in the free lists.
template <typename Ref>
[[gnu::always_inline]] inline void release_at_disposal(Ref& ref, std::vector<Ref>& later) {
  auto* record = ref.get();
  if (record == nullptr) return;
  if (record->ref_count() == 1 && record->free_quietly()) [[likely]] {
    ref.forget();
    return;
  }
  release_rest_at_disposal(ref, later);
}

}  // namespace

namespace {
std::atomic<std::uint64_t> runtimes_made{0};
}  // namespace

ReactiveRuntime::ReactiveRuntime()
    : identity(runtimes_made.fetch_add(1, std::memory_order_relaxed) + 1) {
  root_owner = insert_detached_owner();
  current_owner = root_owner;
}

RuntimeCell& runtime_tls_init(ReactiveRuntime supplied) {
  bool fresh = detail::runtime_slot.peek() == nullptr;
  RuntimeCell& cell = runtime_tls_init();
  if (fresh) {
    ReactiveRuntime replaced = std::move(supplied);
    auto rt = cell.borrow_mut();
    std::swap(*rt, replaced);
    rt->publish_read_path();
  }
  return cell;
}

ReactiveNode& ReactiveRuntime::node(NodeKey key) {
  ReactiveNode* found = nodes.get(key);
  if (found == nullptr) panic_stale_node();
  return *found;
}

Owner& ReactiveRuntime::owner(OwnerKey key) {
  Owner* found = owners.get(key);
  if (found == nullptr) panic_stale_owner();
  return *found;
}

NodeKey ReactiveRuntime::insert_trigger_node(OwnerKey owner_key, qor::SourceLocation created_at) {
  return insert_signal_node(owner_key, make_cell<std::uint64_t>(0), created_at);
}

NodeKey ReactiveRuntime::insert_derived_node(OwnerKey owner_key, DeriveFn derive, EqualsFn equals,
                                             qor::SourceLocation created_at) {
  NodeKey key = insert_node(NodeKind::Derived, 1, owner_key, created_at);
  NodeCold& fresh = cold(key);
  fresh.derive = std::move(derive);
  fresh.equals = equals;
  return key;
}

OwnerKey ReactiveRuntime::insert_owner(OwnerKey parent_key) {
  forget_inserted_under();
  OwnerKey key = owners.insert();
  Owner& fresh = *owners.get(key);
  fresh.parent = parent_key;
  if (Owner* parent = owners.get(parent_key)) {
    fresh.level = parent->level + 1;
    fresh.place_in_parent = static_cast<std::uint32_t>(parent->children.size());
    parent->children.push_back(key);
  } else {
    fresh.level = 1;  // the parent is gone already
  }
  return key;
}

OwnerKey ReactiveRuntime::insert_detached_owner() {
  forget_inserted_under();
  OwnerKey key = owners.insert();
  Owner& fresh = *owners.get(key);
  fresh.parent = kNullOwner;
  fresh.level = 0;
  return key;
}

void ReactiveRuntime::track_read_slow(NodeKey observer_key, ReactiveNode* observer_node,
                                      NodeKey source, ReactiveNode* read) {
  if (observer_key == source) return;  // a node never depends on itself
  if (observer_node == nullptr || read == nullptr) panic_stale_node();
  ReactiveNode& observer = *observer_node;
  // An observer's first run reads into an empty list: nothing to search, the edge is new.
  if (observer.sources.empty() && observer.confirmed == kNotRerunning) {
    auto subscriber_pos = static_cast<std::uint32_t>(read->subscribers.size());
    observer.sources.push_back(Edge{source, subscriber_pos});
    read->subscribers.push_back(Edge{observer_key, 0});
    return;
  }
  // The edge's position in the observer's sources, if there is one. The two lists mirror each
  // other, so the shorter one answers.
  std::size_t found = observer.sources.size();
  if (observer.sources.size() <= read->subscribers.size()) {
    for (std::size_t i = 0; i < observer.sources.size(); ++i) {
      if (observer.sources[i].node == source) {
        found = i;
        break;
      }
    }
  } else {
    for (const Edge& edge : read->subscribers) {
      if (edge.node == observer_key) {
        found = edge.mirror;
        break;
      }
    }
  }
  if (observer.confirmed != kNotRerunning) {
    if (found < observer.confirmed) return;  // read again in this run
    // Read out of the previous order: the entries not read again are no edges; drop them.
    unlink_sources_from(observer, observer.confirmed);
  } else if (found < observer.sources.size()) {
    return;
  }
  auto source_pos = static_cast<std::uint32_t>(observer.sources.size());
  auto subscriber_pos = static_cast<std::uint32_t>(read->subscribers.size());
  observer.sources.push_back(Edge{source, subscriber_pos});
  read->subscribers.push_back(Edge{observer_key, source_pos});
  if (observer.confirmed != kNotRerunning) observer.confirmed = source_pos + 1;
}

// Removes one entry of the node's subscribers: the last entry takes its place.
void ReactiveRuntime::remove_subscriber_entry(ReactiveNode& self, std::uint32_t pos) {
  EdgeList& list = self.subscribers;
  Edge last = list.back();
  list.pop_back();
  if (pos < list.size()) {
    list[pos] = last;
    if (ReactiveNode* moved = nodes.get_issued(last.node)) moved->sources[last.mirror].mirror = pos;
  }
}

// Removes the node's sources from position `first` on: each leaves the subscribers of its
// source, whose last entry takes its place there.
void ReactiveRuntime::unlink_sources_from(ReactiveNode& self, std::size_t first) {
  for (std::size_t i = first; i < self.sources.size(); ++i) {
    const Edge& edge = self.sources[i];
    ReactiveNode* source = nodes.get_issued(edge.node);
    if (source == nullptr) continue;
    remove_subscriber_entry(*source, edge.mirror);
  }
  self.sources.truncate(first);
}

void ReactiveRuntime::unlink_from_sources(NodeKey key, ReactiveNode& self) {
  unlink_sources_from(self, 0);
  if (self.confirmed != kNotRerunning) self.confirmed = 0;
}

void ReactiveRuntime::move_source_entry(ReactiveNode& self, std::uint32_t from, std::uint32_t to) {
  Edge moved = self.sources[from];
  self.sources[to] = moved;
  if (ReactiveNode* source = nodes.get_issued(moved.node))
    source->subscribers[moved.mirror].mirror = to;
}

// Removes one entry of the node's sources (its source is going away): the last entry takes its
// place. During a re-run the kept entries stay ahead of the others.
void ReactiveRuntime::remove_source_entry(ReactiveNode& self, std::uint32_t pos) {
  if (self.confirmed != kNotRerunning && pos < self.confirmed) {
    std::uint32_t boundary = self.confirmed - 1;
    if (pos != boundary) move_source_entry(self, boundary, pos);
    pos = boundary;
    self.confirmed -= 1;
  }
  auto last = static_cast<std::uint32_t>(self.sources.size() - 1);
  if (pos != last) move_source_entry(self, last, pos);
  self.sources.pop_back();
}

std::vector<Cleanup> ReactiveRuntime::clear_sources(NodeKey key) {
  ReactiveNode& self = node(key);
  unlink_from_sources(key, self);
  self.has_cleanups = false;
  return std::exchange(cold(key).cleanups, {});
}

// One edge of the marking walk: marks the node it reaches, hands an effect to `queue` and answers
// a derived node, whose subscribers the caller walks next (nullptr for anything else). Inlined into
// both walks: a signal's effects are the common case.
template <class Queue>
[[gnu::always_inline]] inline ReactiveNode* ReactiveRuntime::mark_edge(const Edge& edge,
                                                                       std::uint8_t level,
                                                                       Queue&& queue) {
  ReactiveNode* sub = nodes.get_issued(edge.node);
  if (sub == nullptr || sub->state >= level) return nullptr;
  // An edge a re-run has not read again is no edge yet. (Outside a re-run `confirmed` is above
  // every position.)
  if (edge.mirror >= sub->confirmed) return nullptr;
  sub->state = level;
  if (sub->kind == NodeKind::Effect) {
    if (!sub->queued) queue(edge.node, *sub);
    return nullptr;
  }
  return sub->kind == NodeKind::Derived ? sub : nullptr;
}

void ReactiveRuntime::push_for_marking(const EdgeList& subscribers) {
  for (const Edge& next : subscribers) mark_stack.push_back(MarkEntry{next, kCheck});
}

void ReactiveRuntime::walk_mark_stack() {
  while (!mark_stack.empty()) {
    MarkEntry entry = mark_stack.back();
    mark_stack.pop_back();
    ReactiveNode* derived =
        mark_edge(entry.edge, entry.level,
                  [this](NodeKey key, ReactiveNode& node) { queue_effect(key, node); });
    if (derived != nullptr) push_for_marking(derived->subscribers);
  }
}

void ReactiveRuntime::mark_derived(const ReactiveNode& derived) {
  push_for_marking(derived.subscribers);
  walk_mark_stack();
}

void ReactiveRuntime::mark_subscribers_of(const ReactiveNode& self, std::uint8_t level) {
  // The direct subscribers in list order, which is mostly the order they were created in, so
  // that the queue usually needs no sorting; what a derived node reached is walked before the
  // next direct subscriber. Marking changes no edge list, so the walk keeps pointers into the
  // direct one. The queue has room for every direct subscriber, so its end and order state stay
  // in locals; a derived node's walk queues through the runtime's fields.
  const Edge* edge = self.subscribers.begin();
  const Edge* end = self.subscribers.end();
  pending_effects.make_room(self.subscribers.count());
  QueueTail tail = queue_tail();
  for (; edge != end; ++edge) {
    ReactiveNode* derived = mark_edge(
        *edge, level, [&tail](NodeKey key, ReactiveNode& node) { tail.append(key, node); });
    if (derived == nullptr) continue;
    set_queue_tail(tail);
    mark_derived(*derived);
    pending_effects.make_room(static_cast<std::size_t>(end - edge - 1));
    tail = queue_tail();
  }
  set_queue_tail(tail);
}

DeriveFn ReactiveRuntime::derived_fn(NodeKey key) {
  node(key);  // panics on a stale key
  return cold(key).derive;
}

std::pair<std::vector<NodeKey>, std::uint64_t> ReactiveRuntime::sources_snapshot(NodeKey key) {
  ReactiveNode& self = node(key);
  std::vector<NodeKey> copy;
  copy.reserve(self.sources.size());
  for (const Edge& edge : self.sources) copy.push_back(edge.node);
  return {std::move(copy), self.computed_at};
}

std::optional<std::vector<OwnerKey>> ReactiveRuntime::owner_children(OwnerKey key) const {
  const Owner* found = owners.get(key);
  if (found == nullptr) return std::nullopt;
  return found->children;
}

std::optional<RemovedOwner> ReactiveRuntime::remove_owner(OwnerKey key, DisposalRemains& dead) {
  Owner* found = owners.get(key);
  if (found == nullptr) return std::nullopt;
  RemovedOwner removed;
  removed.runs = std::move(found->runs);
  removed.run_next = found->run_next;
  removed.cleanups = std::move(found->cleanups);
  removed.parent = found->parent;
  removed.place_in_parent = found->place_in_parent;
  found->runs.clear();
  found->run_next = 0;
  found->run_end = 0;
  found->cleanups.clear();
  found->children.clear();
  if (!found->contexts.empty()) dead.contexts.push_back(std::move(found->contexts));
  found->contexts.clear();
  found->parent = kNullOwner;
  found->level = 0;
  found->place_in_parent = 0;
  forget_inserted_under();
  owners.free(key);
  return removed;
}

// Drops every edge of a node that is being freed from the list of the node at its other end,
// whether that one lives on or leaves later in the same disposal (a removal is constant time and
// keeps the mirrors true). The node's own lists are emptied by the caller.
[[gnu::always_inline]] inline void ReactiveRuntime::unlink_leaving(ReactiveNode& self) {
  // An entry that is last in its list (the common case: a node read by the one effect created
  // after it) goes without a call. Counted loops: an empty list costs one test.
  const Edge* sources = self.sources.begin();
  for (std::uint32_t i = 0, count = self.sources.count(); i < count; ++i) {
    const Edge& edge = sources[i];
    ReactiveNode* source = nodes.get_issued(edge.node);
    if (source == nullptr) continue;
    if (edge.mirror + 1 == source->subscribers.count()) {
      source->subscribers.pop_back();
    } else {
      remove_subscriber_entry(*source, edge.mirror);
    }
  }
  const Edge* subscribers = self.subscribers.begin();
  for (std::uint32_t i = 0, count = self.subscribers.count(); i < count; ++i) {
    const Edge& edge = subscribers[i];
    ReactiveNode* subscriber = nodes.get_issued(edge.node);
    if (subscriber == nullptr) continue;
    if (edge.mirror + 1 == subscriber->sources.count() && subscriber->confirmed == kNotRerunning) {
      subscriber->sources.pop_back();
    } else {
      remove_source_entry(*subscriber, edge.mirror);
    }
  }
}

void ReactiveRuntime::release_cold(ReactiveNode& self, std::vector<Cleanup>& collector,
                                   DisposalRemains& dead) {
  NodeCold& rest = nodes.cold_at(nodes.index_of(self));
  if (self.has_cleanups) {
    for (Cleanup& cleanup : rest.cleanups) collector.push_back(std::move(cleanup));
    rest.cleanups.clear();
    self.has_cleanups = false;
  }
  if (rest.derive) dead.derives.push_back(std::move(rest.derive));
  rest.equals = nullptr;
}

void ReactiveRuntime::open_run(Owner& owner) {
  std::uint32_t size =
      owner.runs.empty() ? 1 : std::min(owner.runs.back().size * 2, NodeTable::kMaxRun);
  owner.runs.reserve(owner.runs.size() + 1);  // first: a failure then leaves no run unrecorded
  std::uint32_t start = nodes.take_run(size);
  owner.runs.push_back(NodeRun{start, size});
  owner.run_next = start;
  owner.run_end = start + size;
  // A table that grew may have moved its records: the inline reads and the observer's record
  // follow them.
  if (nodes.slot_count() != detail::read_path.slot_count) publish_read_path();
}

std::uint32_t ReactiveRuntime::ownerless_slot() {
  std::uint32_t index = nodes.take_run(1);
  if (nodes.slot_count() != detail::read_path.slot_count) publish_read_path();
  return index;
}

std::vector<NodeKey> ReactiveRuntime::owner_nodes(const Owner& owner) const {
  std::vector<NodeKey> keys;
  for (const NodeRun& run : owner.runs) {
    std::uint32_t end = &run == &owner.runs.back() ? owner.run_next : run.start + run.size;
    for (std::uint32_t index = run.start; index < end; ++index)
      keys.push_back(NodeKey{nodes.version_at(index), index});
  }
  return keys;
}

[[gnu::always_inline]] inline void ReactiveRuntime::dispose_node(ReactiveNode& self,
                                                                 std::vector<Cleanup>& collector,
                                                                 DisposalRemains& dead) {
  if ((self.sources.count() | self.subscribers.count()) != 0) {
    unlink_leaving(self);
    self.sources.clear();
    self.subscribers.clear();
  }
  // The cold record is visited only when it holds something.
  NodeKind kind = self.kind;
  if (self.has_cleanups || kind == NodeKind::Derived) [[unlikely]]
    release_cold(self, collector, dead);
  // Values and bodies whose drop runs code wait in `dead` until the runtime is released. Only an
  // effect holds a body, and an effect holds no value.
  if (kind == NodeKind::Effect) {
    release_at_disposal(self.effect, dead.bodies);
  } else {
    release_at_disposal(self.value, dead.cells);
  }
  // The rest of the record is set afresh when the slot is next handed out.
}

void ReactiveRuntime::dispose_owner_nodes(const RemovedOwner& removed, OwnerKey owner_key,
                                          std::vector<Cleanup>& collector, DisposalRemains& dead) {
  if (Owner* parent = owners.get(removed.parent)) {
    // The last sibling takes the leaving owner's place, and learns its new place.
    std::vector<OwnerKey>& siblings = parent->children;
    const std::size_t place = removed.place_in_parent;
    const bool in_place = place < siblings.size() && siblings[place] == owner_key;
#ifndef NDEBUG
    // A live parent lists each of its children at the place the child records; a mismatch is a
    // bookkeeping fault that would leave a dead key among the children.
    if (!in_place) panic_misplaced_owner();
#endif
    if (in_place) {
      siblings[place] = siblings.back();
      siblings.pop_back();
      if (place < siblings.size()) {
        if (Owner* moved = owners.get(siblings[place])) {
          moved->place_in_parent = static_cast<std::uint32_t>(place);
        }
      }
    }
  }
  // One pass in creation order, run by run; an edge to a node freed earlier in the pass is gone
  // already. A run goes back to the table once all its slots are free.
  for (const NodeRun& run : removed.runs) {
    std::uint32_t end = &run == &removed.runs.back() ? removed.run_next : run.start + run.size;
    bool reusable = nodes.release_run(
        run.start, end, [&](ReactiveNode& self) { dispose_node(self, collector, dead); });
    if (reusable) nodes.give_back_run(run.start, run.size);
  }
  // The running observer may have been among the freed nodes.
  if (observer_node() != nullptr) refresh_observer();
}

void ReactiveRuntime::record_disposed_write(const qor::SourceLocation& loc) {
  disposed_writes.insert(loc);
}

namespace {

// Every case of insert_signal, under a borrow.
[[gnu::noinline]] NodeKey insert_signal_borrowed(ValueCell* cell, qor::SourceLocation created_at) {
  CellRef owned = CellRef::adopt(cell);  // released if the borrow or the insertion panics
  auto rt = runtime_mut();
  return rt->insert_signal_node(rt->current_owner, std::move(owned), created_at);
}

}  // namespace

// The common case makes no call, so it keeps to scratch registers: the runtime exists and is
// free, and the node fits in its owner's run.
NodeKey detail::insert_signal(ValueCell* cell, qor::SourceLocation created_at) {
  if (ReactiveRuntime* rt = runtime_for_plain_access()) [[likely]] {
    if (Owner* parent = rt->owner_with_room(rt->current_owner)) [[likely]] {
      NodeKey key =
          rt->fill_fresh_node(parent->run_next++, NodeKind::Signal, 1, parent->level, created_at);
      rt->nodes.record_at(key.index).value.fill_empty(cell);
      return key;
    }
  }
  return insert_signal_borrowed(cell, created_at);
}

namespace {

// Gives a lent hook back to the runtime it came from, unless a new one was installed meanwhile or
// the thread's runtime was replaced (neither then points at this handle); otherwise the hook is
// released here. Touches two fields and runs no code of the hook's, so it needs no borrow.
struct LentHookReturn {
  qor::SharedFn<void()> hook;
  ~LentHookReturn() {
    if (!hook) return;
    qor::SharedFn<void()> dropped;  // released after the runtime is left
    ReactiveRuntime* rt = detail::read_path.runtime;
    if (rt != nullptr && rt->drain_hook_lent == &hook) {
      rt->drain_request_hook = std::move(hook);
      rt->drain_hook_lent = nullptr;
    } else {
      dropped = std::move(hook);
    }
  }
};

}  // namespace

// The hook is lent out of the runtime for the call rather than copied: a copy of the shared
// handle costs two atomic count changes on every first write of a quiet period. A request made
// while it is out (by the hook itself) calls it where it is.
void detail::request_drain() {
  LentHookReturn lent;  // gives the hook back after the call, with the runtime free
  const qor::SharedFn<void()>* outer = nullptr;
  {
    auto rt = runtime_mut();
    if (rt->drain_hook_lent != nullptr) {
      outer = rt->drain_hook_lent;
    } else if (rt->drain_request_hook) {
      lent.hook = std::move(rt->drain_request_hook);
      rt->drain_hook_lent = &lent.hook;
    }
  }
  if (outer != nullptr) {
    (**outer)();
  } else if (lent.hook) {
    (*lent.hook)();
  }
}

void install_drain_request_hook(qor::SharedFn<void()> hook) {
  qor::SharedFn<void()> previous;
  qor::SharedFn<void()> request;
  {
    auto rt = runtime_mut();
    previous = std::exchange(rt->drain_request_hook, hook);
    // A hook lent out for a call is not given back: this one replaces it.
    rt->drain_hook_lent = nullptr;
    // A write made before any hook existed set the flag without asking anyone; ask now, or the
    // flag would stay set and no later write would ever request a drain.
    if (rt->drain_scheduled) request = hook;
  }
  if (request) (*request)();
}

void install_task_hook(TaskHook hook) {
  TaskHook previous;  // released after the runtime
  auto rt = runtime_mut();
  previous = std::exchange(rt->task_hook, std::move(hook));
}

TaskHook task_hook() { return runtime_mut()->task_hook; }

}  // namespace qor_reactive
