#pragma once
// The reactive runtime of one thread: nodes (signals, derived nodes, effects), the owners that
// scope them, the observer stack, the effect queue, the turn-end callbacks, the change clock and
// the host's hooks. Every operation takes the runtime exclusively for its own bookkeeping and
// releases it before it calls user code (an effect body, a cleanup, a hook, a turn-end callback
// or a reader closure).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "edge_list_impl.hpp"
#include "key_list_impl.hpp"
#include "qor/any_box.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor/source_location.hpp"
#include "qor/thread_slot.hpp"
#include "qor/type_id.hpp"
#include "qor_reactive/effect_body.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/read_path.hpp"
#include "qor_reactive/tracking.hpp"
#include "qor_reactive/value_cell.hpp"
#include "slot_table_impl.hpp"

namespace qor_reactive {

enum class NodeKind : std::uint8_t { Signal = 0, Derived = 1, Effect = 2 };

// Node states: clean, check (a source further up may have changed), dirty (a source changed).
inline constexpr std::uint8_t kClean = 0;
inline constexpr std::uint8_t kCheck = 1;
inline constexpr std::uint8_t kDirty = 2;

// `ReactiveNode::confirmed` of a node that is not re-running with its previous edges kept.
inline constexpr std::uint32_t kNotRerunning = detail::kNotRerunningMark;

using Cleanup = qor::UniqueFunction<void()>;

// The fields a drain touches come first, within one cache line of the slot. The fields only
// disposal, derived nodes and cleanup registration use live in NodeCold, so that a slot is 128
// bytes: the lookup on every read and mark then indexes with a shift.
struct ReactiveNode {
  std::uint8_t state = kClean;
  bool queued = false;
  NodeKind kind = NodeKind::Signal;
  std::uint8_t priority = 1;
  std::uint32_t level = 0;
  // While an effect re-runs, the sources of its previous run stay in place: the first
  // `confirmed` entries were read again by this run and are edges; the rest are not (marking
  // passes them over) until the run reads them again or its end drops them.
  std::uint32_t confirmed = kNotRerunning;
  // The drain's per-round run count: valid while run_round equals the current round.
  std::uint32_t run_count = 0;
  std::uint64_t run_round = 0;
  std::uint64_t sequence = 0;
  std::uint64_t changed_at = 0;
  std::uint64_t computed_at = 0;
  CellRef value;  // signals, triggers and derived nodes
  BodyRef effect;
  EdgeList sources;      // no duplicates; mirror of the sources' subscribers
  EdgeList subscribers;  // no duplicates
  qor::SourceLocation created_at;
  bool has_cleanups = false;  // whether the cold record holds node cleanups
};
// With the slot's version and free link: 128 bytes (see above).
static_assert(sizeof(ReactiveNode) == 120);
// The layout the inline reads rely on (read_path.hpp).
static_assert(offsetof(ReactiveNode, confirmed) == detail::kNodeConfirmedAt);
static_assert(offsetof(ReactiveNode, value) == detail::kNodeValueAt);
static_assert(offsetof(ReactiveNode, sources) == detail::kNodeSourcesAt);
static_assert(offsetof(ReactiveNode, subscribers) == detail::kNodeSubscribersAt);
static_assert(offsetof(ReactiveNode, changed_at) == detail::kNodeChangedAt);
static_assert(sizeof(Edge) == detail::kEdgeBytes && offsetof(Edge, node) == 0);

// The rarely used part of a node: the cold record of its slot.
struct NodeCold {
  std::vector<Cleanup> cleanups;
  DeriveFn derive;
  EqualsFn equals = nullptr;
};

// Consecutive node slots an owner fills in order (see SlotTable): its nodes are those of its
// runs, in creation order, up to `run_next` in the last one.
struct NodeRun {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

struct Owner {
  // Creation order until a child leaves: the last child then takes the leaver's place.
  std::vector<OwnerKey> children;
  std::vector<NodeRun> runs;      // creation order; each full but the last
  std::vector<Cleanup> cleanups;  // registration order
  OwnerKey parent = kNullOwner;
  std::unordered_map<qor::TypeId, qor::AnyBox> contexts;
  std::uint32_t level = 0;
  std::uint32_t run_next = 0;  // the next slot of the last run; run_end when it is full
  std::uint32_t run_end = 0;
  // Where the owner stands in its parent's children: the root holds one owner per model
  // subscription, so a search of its children would make every unsubscription linear.
  std::uint32_t place_in_parent = 0;
};

// What a disposal drops whose destruction runs code (a value's, closure's or context's
// destructor). It is filled under the runtime borrow and destroyed after the borrow is released,
// so no such destructor runs while the runtime is held.
struct DisposalRemains {
  std::vector<CellRef> cells;
  std::vector<BodyRef> bodies;
  std::vector<DeriveFn> derives;
  std::vector<std::unordered_map<qor::TypeId, qor::AnyBox>> contexts;
};

struct RemovedOwner {
  std::vector<NodeRun> runs;
  std::uint32_t run_next = 0;
  std::vector<Cleanup> cleanups;
  OwnerKey parent = kNullOwner;
  std::uint32_t place_in_parent = 0;
};

// The observer stack: a vector's operations with a push small enough to be inlined into the
// drain, which pushes once per effect run (a std::vector push there stayed an out-of-line call).
class ObserverStack {
 public:
  ObserverStack() = default;
  ObserverStack(ObserverStack&& other) noexcept
      : keys_(std::move(other.keys_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ObserverStack& operator=(ObserverStack&& other) noexcept {
    keys_ = std::move(other.keys_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  // Whether a push needs no growth.
  bool has_room() const noexcept { return size_ != capacity_; }
  NodeKey back() const noexcept { return keys_[size_ - 1]; }
  void push_back(NodeKey key) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    keys_[size_++] = key;
  }
  void pop_back() noexcept { --size_; }
  // Puts `key` in place of the top entry (the stack is not empty).
  void replace_back(NodeKey key) noexcept { keys_[size_ - 1] = key; }
  void clear() noexcept { size_ = 0; }

 private:
  [[gnu::noinline]] void grow() {
    keys_.resize(keys_.empty() ? 16 : keys_.size() * 2);
    capacity_ = keys_.size();
  }

  std::vector<NodeKey> keys_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // keys_.size(), kept apart: the push then makes one compare
};

struct ReactiveRuntime {
  ReactiveRuntime();

  detail::SlotTable<ReactiveNode, NodeKey, NodeCold> nodes;  // NodeTable
  detail::SlotTable<Owner, OwnerKey> owners;
  ObserverStack observer_stack;  // top is the current observer; version 0: null observer
  // The record of the observer on top of the stack; nullptr when the stack is empty, the null
  // observer is on top or the top's node is gone. Spares every tracked read the stack and slot
  // lookups. Kept by push_observer / pop_observer_entry, and refreshed when the slot table may
  // have moved its records (a node insert) or freed the observer's slot (a disposal). It lives in
  // the read path only, where the inline reads need it: a run then stores it once.
  ReactiveNode* observer_node() const noexcept {
    return reinterpret_cast<ReactiveNode*>(detail::read_path.observer);
  }
  KeyList pending_effects;  // queue order; each effect once (its `queued` flag)
  // Whether pending_effects is out of ascending or descending drain order (kNotAscending,
  // kNotDescending), kept while queueing so that the drain sorts only a list that needs it, and
  // the drain order of the key queued last. (The two halves of that lie apart: next to each
  // other, the compiler packs them into a vector register for the marking walk and unpacks them
  // for every compare.)
  static constexpr std::uint8_t kNotAscending = 1;
  static constexpr std::uint8_t kNotDescending = 2;
  std::uint64_t pending_last_major = 0;
  std::uint8_t pending_disorder = 0;
  std::uint64_t pending_last_minor = 0;
  struct PersistentCallback {
    std::uint64_t id;
    qor::SharedFn<void()> callback;
  };
  std::vector<PersistentCallback> turn_end_persistent;  // registration order
  // The same callbacks as each drain round runs them, rebuilt when one is added or removed: a
  // round takes them with one reference instead of copying the list (an allocation and a count
  // per callback) at the end of every drain.
  std::shared_ptr<const std::vector<qor::SharedFn<void()>>> turn_end_persistent_run;
  // Rebuilds turn_end_persistent_run; answers the previous one, to be released with the runtime
  // free (it may hold the last reference to a removed callback).
  std::shared_ptr<const std::vector<qor::SharedFn<void()>>> rebuild_turn_end_run() {
    std::shared_ptr<const std::vector<qor::SharedFn<void()>>> previous =
        std::move(turn_end_persistent_run);
    if (!turn_end_persistent.empty()) {
      auto run = std::make_shared<std::vector<qor::SharedFn<void()>>>();
      run->reserve(turn_end_persistent.size());
      for (const PersistentCallback& entry : turn_end_persistent) run->push_back(entry.callback);
      turn_end_persistent_run = std::move(run);
    }
    return previous;
  }
  std::uint64_t next_turn_end_id = 1;
  std::vector<Cleanup> turn_end_once;
  OwnerKey root_owner = kNullOwner;
  OwnerKey current_owner = kNullOwner;
  // The owner the last node was inserted under and its record (nullptr when it was not live), so
  // that a scope creating many nodes looks its owner up once. Forgotten whenever the owner table
  // hands out or frees a slot, which may move or free the record.
  OwnerKey inserted_under = kNullOwner;
  Owner* inserted_under_record = nullptr;
  void forget_inserted_under() noexcept {
    inserted_under = kNullOwner;
    inserted_under_record = nullptr;
  }
  std::unordered_set<qor::SourceLocation> disposed_writes;  // only ever added to
  std::uint64_t clock = 1;
  std::uint64_t next_sequence = 0;
  qor::SharedFn<void()> drain_request_hook;
  // While request_drain calls the hook, the handle it holds it in (drain_request_hook is empty).
  const qor::SharedFn<void()>* drain_hook_lent = nullptr;
  TaskHook task_hook;
  std::uint32_t batch_depth = 0;
  bool draining = false;
  bool drain_scheduled = false;

  // The list the drain is working through, kept here so that a reset after a contained panic
  // can re-arm the effects the panic left behind.
  KeyList drain_list;
  // The next key of drain_list to run and its end; equal when there is none.
  const NodeKey* drain_next = nullptr;
  const NodeKey* drain_end = nullptr;
  void forget_drain_cursor() noexcept {
    drain_next = nullptr;
    drain_end = nullptr;
  }
  std::uint64_t round_serial = 0;

  struct SortEntry {
    std::uint64_t major;  // priority and level
    std::uint64_t minor;  // sequence
    NodeKey key;
  };
  std::vector<SortEntry> sort_buffer;
  struct MarkEntry {
    Edge edge;
    std::uint8_t level;
  };
  std::vector<MarkEntry> mark_stack;
  // Tells this runtime from any other the thread has had or will have: a body may throw the
  // thread's state away, and a fresh runtime may sit where the old one was.
  std::uint64_t identity;

  static std::uint64_t order_major(const ReactiveNode& node) noexcept {
    return (std::uint64_t{node.priority} << 32) | node.level;
  }
  void queue_effect(NodeKey key, ReactiveNode& node) {
    pending_effects.make_room(1);
    QueueTail tail = queue_tail();
    tail.append(key, node);
    set_queue_tail(tail);
  }
  // The end of the effect queue and its order state, held in locals while marking appends to a
  // queue that has room (KeyList::make_room).
  struct QueueTail {
    NodeKey* begin;
    std::uint64_t last_major;
    NodeKey* end;
    std::uint64_t last_minor;
    std::uint8_t disorder;

    [[gnu::always_inline]] void append(NodeKey key, ReactiveNode& node) {
      node.queued = true;
      std::uint64_t major = order_major(node);
      std::uint64_t minor = node.sequence;
      if (end != begin) {
        bool before = major != last_major ? major < last_major : minor < last_minor;
        disorder |= before ? kNotAscending : kNotDescending;
      }
      last_major = major;
      last_minor = minor;
      *end++ = key;
    }
  };
  QueueTail queue_tail() noexcept {
    return QueueTail{pending_effects.begin(), pending_last_major, pending_effects.end(),
                     pending_last_minor, pending_disorder};
  }
  void set_queue_tail(const QueueTail& tail) noexcept {
    pending_effects.set_end(tail.end);
    pending_last_major = tail.last_major;
    pending_last_minor = tail.last_minor;
    pending_disorder = tail.disorder;
  }
  void forget_pending_order() noexcept { pending_disorder = 0; }

  // One 64-bit store: the first read of a run loads the key whole, and a load that spans two
  // narrower stores still on their way to memory waits for both to land.
  static void publish_observer_key(NodeKey key) noexcept {
    auto bits = std::bit_cast<std::uint64_t>(key);
    std::memcpy(static_cast<void*>(&detail::read_path.observer_key), &bits, sizeof bits);
  }

  // The observer stack. Only these change it, so that observer_node() stays true.
  void push_observer(NodeKey key) {
    observer_stack.push_back(key);
    refresh_observer();
  }
  // The same for an observer whose record the caller holds (a live node just looked up).
  void push_observer(NodeKey key, ReactiveNode& node) {
    observer_stack.push_back(key);
    detail::read_path.observer = reinterpret_cast<std::byte*>(&node);
    publish_observer_key(key);
    detail::read_path.observing = true;
  }
  // The same in place of the top entry, which the caller knows to be its own (the drain's: the
  // run it has finished, or its placeholder), for a re-run (`confirmed` is not kNotRerunning).
  // The reads then look at `observing` only once `observer` is null again (a refresh sets both)
  // and at the key only for a first run, so neither is published.
  void replace_observer_for_rerun(NodeKey key, ReactiveNode& node) noexcept {
    observer_stack.replace_back(key);
    detail::read_path.observer = reinterpret_cast<std::byte*>(&node);
  }
  // A null entry that tells the reads nothing: the caller replaces it (see above) or pops it and
  // refreshes before any user code runs.
  void push_observer_placeholder() { observer_stack.push_back(NodeKey{}); }
  void pop_observer_entry() noexcept {
    if (!observer_stack.empty()) observer_stack.pop_back();
    refresh_observer();
  }
  void refresh_observer() noexcept {
    ReactiveNode* observer = nullptr;
    bool observing = !observer_stack.empty() && observer_stack.back().version != 0;
    if (observing) {
      publish_observer_key(observer_stack.back());
      observer = nodes.get_issued(observer_stack.back());
    }
    detail::read_path.observer = reinterpret_cast<std::byte*>(observer);
    detail::read_path.observing = observing;
  }
  // Tells the inline reads where the node slots and the observer's record are now.
  void publish_read_path() noexcept {
    detail::read_path.clock = &clock;
    detail::read_path.drain_scheduled = &drain_scheduled;
    detail::read_path.slots = nodes.slot_bytes();
    detail::read_path.slot_count = static_cast<std::uint32_t>(nodes.slot_count());
    refresh_observer();
  }

  // Lookups that panic on a stale key: for the runtime's own bookkeeping.
  ReactiveNode& node(NodeKey key);
  Owner& owner(OwnerKey key);
  // The cold record of a live node's slot.
  NodeCold& cold(NodeKey key) noexcept { return nodes.cold_at(key.index); }

  // Inlined into the creation paths (below the record).
  NodeKey insert_node(NodeKind kind, std::uint8_t priority, OwnerKey owner,
                      qor::SourceLocation created_at);
  // The owner's record when its next node fits in its last run without a call: it is the owner
  // the last node went under, and its run has room. nullptr otherwise (insert_node then).
  Owner* owner_with_room(OwnerKey owner) noexcept;
  // Hands out the free slot at `index` to a fresh node and fills its record in place.
  NodeKey fill_fresh_node(std::uint32_t index, NodeKind kind, std::uint8_t priority,
                          std::uint32_t level, qor::SourceLocation created_at);
  NodeKey insert_signal_node(OwnerKey owner, CellRef value, qor::SourceLocation created_at);
  NodeKey insert_trigger_node(OwnerKey owner, qor::SourceLocation created_at);
  NodeKey insert_effect_node(OwnerKey owner, BodyRef body, std::uint8_t priority,
                             qor::SourceLocation created_at);
  NodeKey insert_derived_node(OwnerKey owner, DeriveFn derive, EqualsFn equals,
                              qor::SourceLocation created_at);
  OwnerKey insert_owner(OwnerKey parent);
  OwnerKey insert_detached_owner();

  // Records a read of `source` for the observer on top of the stack.
  void track_read(NodeKey source) { track_read(source, nullptr); }
  // The same with the source's record when the caller has looked it up already (else nullptr).
  void track_read(NodeKey source, ReactiveNode* read) {
    if (ReactiveNode* observer = observer_node()) [[likely]] {
      // A re-run reading its sources in the previous order keeps each edge as it is. (No list
      // holds its own node, so a read of the observer itself passes on to the slow path.)
      if (observer->confirmed < observer->sources.size() &&
          observer->sources[observer->confirmed].node == source) {
        observer->confirmed += 1;
        return;
      }
      track_read_slow(observer_stack.back(), observer, source,
                      read != nullptr ? read : nodes.get(source));
      return;
    }
    // No observer, the null observer, or one whose node is gone (the slow path panics).
    if (observer_stack.empty() || observer_stack.back().version == 0) return;
    track_read_slow(observer_stack.back(), nullptr, source, read);
  }
  // A re-run keeps the node's edges in place (see `confirmed`); end_rerun drops those it did not
  // read again.
  void begin_rerun(ReactiveNode& node) { node.confirmed = 0; }
  void end_rerun(ReactiveNode& node) {
    // kNotRerunning is above every count: a node not re-running drops nothing.
    if (node.confirmed < node.sources.count()) unlink_sources_from(node, node.confirmed);
    node.confirmed = kNotRerunning;
  }
  // Drops the node's incoming edges and hands back its cleanups (to run once released).
  std::vector<Cleanup> clear_sources(NodeKey key);
  // Marks everything downstream of `key`; effects reached are queued.
  void mark_subscribers(NodeKey key, std::uint8_t level) { mark_subscribers_of(node(key), level); }
  // The same for a node already looked up (a write has it at hand).
  void mark_subscribers_of(const ReactiveNode& node, std::uint8_t level);
  // After a change of `key`'s value: stamp and mark. True when this write is the first of a
  // quiet period: the caller then asks the host for a drain (request_drain) once it has released
  // the runtime. A plain bool keeps the hook's shared count off every write.
  bool change_step(NodeKey key, ReactiveNode& node) {
    node.changed_at = clock++;
    if (!node.subscribers.empty()) mark_subscribers_of(node, kDirty);
    if (batch_depth != 0 || draining || drain_scheduled) return false;
    drain_scheduled = true;
    return true;
  }
  // Out of line: the set lookup would otherwise be inlined into every typed write.
  [[gnu::noinline]] void record_disposed_write(const qor::SourceLocation& loc);

  DeriveFn derived_fn(NodeKey key);
  std::pair<std::vector<NodeKey>, std::uint64_t> sources_snapshot(NodeKey key);

  std::optional<std::vector<OwnerKey>> owner_children(OwnerKey key) const;
  std::optional<RemovedOwner> remove_owner(OwnerKey key, DisposalRemains& dead);
  void dispose_owner_nodes(const RemovedOwner& removed, OwnerKey owner,
                           std::vector<Cleanup>& collector, DisposalRemains& dead);
  // The owner's nodes in creation order.
  std::vector<NodeKey> owner_nodes(const Owner& owner) const;

 private:
  // `observer` and `read` are the two records, nullptr for a stale key.
  void track_read_slow(NodeKey observer_key, ReactiveNode* observer, NodeKey source,
                       ReactiveNode* read);
  template <class Queue>
  ReactiveNode* mark_edge(const Edge& edge, std::uint8_t level, Queue&& queue);
  // A derived node the direct walk reached: marks what it reaches, depth first.
  [[gnu::noinline]] void mark_derived(const ReactiveNode& derived);
  [[gnu::noinline]] void push_for_marking(const EdgeList& subscribers);
  [[gnu::noinline]] void walk_mark_stack();
  void unlink_from_sources(NodeKey key, ReactiveNode& node);
  void unlink_sources_from(ReactiveNode& node, std::size_t first);
  void remove_source_entry(ReactiveNode& node, std::uint32_t pos);
  void remove_subscriber_entry(ReactiveNode& node, std::uint32_t pos);
  void move_source_entry(ReactiveNode& node, std::uint32_t from, std::uint32_t to);
  void unlink_leaving(ReactiveNode& node);
  void dispose_node(ReactiveNode& node, std::vector<Cleanup>& collector, DisposalRemains& dead);
  // A fresh run for `owner`: one slot at first (most owners hold few nodes), then twice the size
  // of its last one, up to the table's largest.
  [[gnu::noinline]] void open_run(Owner& owner);
  // A slot for a node whose owner is gone: it lives on with no owner to free it.
  [[gnu::noinline]] std::uint32_t ownerless_slot();
  // The cold record's share of a disposal: node cleanups to `collector`, a derived node's
  // computation to `dead`.
  [[gnu::noinline]] void release_cold(ReactiveNode& node, std::vector<Cleanup>& collector,
                                      DisposalRemains& dead);
};

[[gnu::always_inline]] inline NodeKey ReactiveRuntime::insert_node(NodeKind kind,
                                                                   std::uint8_t priority,
                                                                   OwnerKey owner_key,
                                                                   qor::SourceLocation created_at) {
  if (std::bit_cast<std::uint64_t>(owner_key) != std::bit_cast<std::uint64_t>(inserted_under))
      [[unlikely]] {
    inserted_under = owner_key;
    inserted_under_record = owners.get(owner_key);
  }
  Owner* parent = inserted_under_record;
  std::uint32_t index;
  std::uint32_t level;
  if (parent != nullptr) [[likely]] {
    if (parent->run_next == parent->run_end) [[unlikely]]
      open_run(*parent);
    index = parent->run_next++;
    level = parent->level;
  } else {
    index = ownerless_slot();
    level = 0;
  }
  return fill_fresh_node(index, kind, priority, level, created_at);
}

[[gnu::always_inline]] inline Owner* ReactiveRuntime::owner_with_room(OwnerKey owner_key) noexcept {
  Owner* parent = inserted_under_record;
  if (std::bit_cast<std::uint64_t>(owner_key) != std::bit_cast<std::uint64_t>(inserted_under) ||
      parent == nullptr || parent->run_next == parent->run_end) [[unlikely]]
    return nullptr;
  return parent;
}

[[gnu::always_inline]] inline NodeKey ReactiveRuntime::fill_fresh_node(
    std::uint32_t index, NodeKind kind, std::uint8_t priority, std::uint32_t level,
    qor::SourceLocation created_at) {
  NodeKey key = nodes.issue_at(index);
  // A key just handed out is live: no lookup checks, here and in the callers.
  ReactiveNode& fresh = nodes.record_at(index);
  // The location comes by value, in registers: stored from them without a trip through memory
  // (a 16-byte copy of two 8-byte halves just stored would wait for both stores to land).
  fresh.created_at = created_at;
  fresh.sequence = next_sequence++;
  fresh.changed_at = 0;
  fresh.computed_at = 0;
  fresh.queued = false;
  fresh.kind = kind;
  fresh.state = kClean;
  fresh.priority = priority;
  fresh.confirmed = kNotRerunning;
  fresh.run_count = 0;
  fresh.run_round = 0;
  fresh.level = level;
  return key;
}

// A freed slot's value and body were released at its disposal: the fresh record holds neither.
[[gnu::always_inline]] inline NodeKey ReactiveRuntime::insert_signal_node(
    OwnerKey owner_key, CellRef value, qor::SourceLocation created_at) {
  NodeKey key = insert_node(NodeKind::Signal, 1, owner_key, created_at);
  nodes.record_at(key.index).value.fill_empty(value.forget());
  return key;
}

[[gnu::always_inline]] inline NodeKey ReactiveRuntime::insert_effect_node(
    OwnerKey owner_key, BodyRef body, std::uint8_t priority, qor::SourceLocation created_at) {
  NodeKey key = insert_node(NodeKind::Effect, priority, owner_key, created_at);
  nodes.record_at(key.index).effect.fill_empty(body.forget());
  return key;
}

using NodeTable = detail::SlotTable<ReactiveNode, NodeKey, NodeCold>;
static_assert(NodeTable::slot_size() == detail::kSlotBytes);
static_assert(NodeTable::record_offset() == detail::kSlotRecordAt);

// The thread's runtime and its exclusive borrow. The borrow state lives in the read path record,
// so that the inline reads see it; a thread has one of each.
class RuntimeCell {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : runtime_(std::exchange(other.runtime_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (runtime_ != nullptr) detail::read_path.borrow = 0;
    }
    ReactiveRuntime& operator*() const noexcept { return *runtime_; }
    ReactiveRuntime* operator->() const noexcept { return runtime_; }

   private:
    friend class RuntimeCell;
    explicit Guard(ReactiveRuntime* runtime) noexcept : runtime_(runtime) {
      detail::read_path.borrow = -1;
    }
    ReactiveRuntime* runtime_;
  };

  RuntimeCell() {
    runtime_.publish_read_path();
    detail::read_path.runtime = &runtime_;
  }
  RuntimeCell(const RuntimeCell&) = delete;
  RuntimeCell& operator=(const RuntimeCell&) = delete;
  ~RuntimeCell() { detail::read_path = detail::ReadPath{}; }

  // Panics "already borrowed" while the runtime is held.
  Guard borrow_mut() {
    if (detail::read_path.borrow != 0) qor::detail::panic_already_borrowed();
    return Guard(&runtime_);
  }
  std::optional<Guard> try_borrow_mut() noexcept {
    if (detail::read_path.borrow != 0) return std::nullopt;
    return Guard(&runtime_);
  }
 private:
  ReactiveRuntime runtime_;
};
using RuntimeGuard = RuntimeCell::Guard;

namespace detail {
inline thread_local constinit qor::ThreadSlot<RuntimeCell> runtime_slot{"qor_reactive::runtime"};
}  // namespace detail

// The thread's runtime cell, created on first use. Panics once the thread's state was torn down.
namespace detail {
[[gnu::noinline]] RuntimeCell& create_runtime();
}  // namespace detail
inline RuntimeCell& runtime_tls_init() {
  if (RuntimeCell* cell = detail::runtime_slot.peek()) [[likely]]
    return *cell;
  return detail::create_runtime();
}
// The same, moving `supplied` in when the thread has no runtime yet (otherwise it is dropped).
RuntimeCell& runtime_tls_init(ReactiveRuntime supplied);

// Takes the runtime exclusively; a nested borrow panics "already borrowed".
inline RuntimeGuard runtime_mut() { return runtime_tls_init().borrow_mut(); }

// The thread's runtime while it is free, for a stretch of plain loads and stores that calls
// nothing (no user code, no allocation, no panic): nothing can see it mid-change, so no borrow is
// taken. nullptr when the thread has none or it is held. The creation paths take it for their
// common case, which makes no call, and fall back on runtime_mut for everything else.
inline ReactiveRuntime* runtime_for_plain_access() noexcept {
  detail::ReadPath& path = detail::read_path;
  return path.borrow == 0 ? path.runtime : nullptr;
}

namespace detail {
// Calls the drain-request hook, if any, with the runtime free. Out of line: only the first write
// of a quiet period reaches it.
[[gnu::noinline]] void request_drain();
}  // namespace detail

}  // namespace qor_reactive
