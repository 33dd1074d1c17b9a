// The thread's model runtime: key table, subscriptions, change subscribers and edit state.

#include "qor_model/model_runtime.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_model {
namespace {

struct KeySlot {
  KeySpec spec;
  std::uint32_t generation = 0;
  std::uint32_t child_count = 0;       // interned keys whose parent this is
  std::uint32_t subscriber_count = 0;  // subscribed specs whose parent this is
  bool occupied = false;
  bool pinned = false;
};

// Map nodes a released key gave back, kept for the next keys interned: a row bound to another
// record releases one record's key and interns another's.
inline constexpr std::size_t kSpareKeyNodes = 64;

struct KeyTable {
  using Map = std::unordered_map<KeySpec, ModelKey, KeySpecHash>;

  KeyTable() {
    KeySlot root;
    root.occupied = true;
    root.pinned = true;
    slots.push_back(root);
  }

  bool alive(ModelKey key) const {
    if (key == kRootKey) return true;
    if (key.index >= slots.size()) return false;
    const KeySlot& slot = slots[key.index];
    return slot.occupied && slot.generation == key.generation;
  }
  KeySlot* live_slot(ModelKey key) {
    if (key == kRootKey || !alive(key)) return nullptr;
    return &slots[key.index];
  }

  void insert(const KeySpec& spec, ModelKey key) {
    if (spare.empty()) {
      map.emplace(spec, key);
      return;
    }
    Map::node_type node = std::move(spare.back());
    spare.pop_back();
    node.key() = spec;
    node.mapped() = key;
    map.insert(std::move(node));
  }
  void erase(const KeySpec& spec) {
    Map::node_type node = map.extract(spec);
    if (node && spare.size() < kSpareKeyNodes) spare.push_back(std::move(node));
  }

  std::vector<KeySlot> slots;
  std::vector<std::uint32_t> free_list;
  Map map;
  std::vector<Map::node_type> spare;
};

struct Subscription {
  std::vector<qor_reactive::NodeKey> observers;
  qor_reactive::Trigger trigger;
  qor_reactive::OwnerKey owner;
};

using Subscriptions = std::unordered_map<KeySpec, Subscription, KeySpecHash>;

// Subscriptions whose last reader went during a drain round. They stay in the map, trigger and
// all, until the round ends: a reader that runs again subscribes to the same key at no cost, and
// one bound to another record takes a retired subscription over under the new key. Whatever is
// still unread when the round ends goes then.
struct Retired {
  std::vector<KeySpec> specs;
  bool sweep_queued = false;
};

struct ChangeSubscribers {
  std::vector<std::pair<std::uint64_t, ChangeCallback>> list;
  std::uint64_t next_id = 1;
};

struct FieldPathHash {
  std::size_t operator()(const FieldPath& path) const noexcept {
    std::uint64_t h = 0;
    for (std::uint64_t part : path) h = (h ^ part) * 0x100000001B3ULL + (h >> 29);
    return std::hash<std::uint64_t>{}(h);
  }
};

// A field's open edit: the text before its first keystroke, and the field's name, which the
// edit's step will carry once committed.
struct PendingEdit {
  SharedValue before;
  std::string name;
};

struct RuntimeState {
  qor::BorrowCell<KeyTable> keys;
  qor::BorrowCell<Subscriptions> subscriptions;
  qor::BorrowCell<Retired> retired;
  qor::BorrowCell<ChangeSubscribers> change_subscribers;
  qor::BorrowCell<std::optional<std::string>> transaction;
  std::uint32_t recording = 0;
  bool muted = false;
  qor::BorrowCell<std::unordered_map<FieldPath, PendingEdit, FieldPathHash>> pending_edits;
};

thread_local constinit qor::ThreadSlot<RuntimeState> runtime_slot{"qor_model::runtime"};

RuntimeState& runtime() { return runtime_slot.get(); }

// The release cascade, on a table already held.
void release_in(KeyTable& table, ModelKey key) {
  while (key != kRootKey) {
    if (key.index >= table.slots.size()) return;
    KeySlot& slot = table.slots[key.index];
    if (!slot.occupied || slot.generation != key.generation || slot.pinned ||
        slot.child_count != 0 || slot.subscriber_count != 0) {
      return;
    }
    table.erase(slot.spec);
    slot.occupied = false;
    slot.generation += 1;
    table.free_list.push_back(key.index);
    ModelKey parent = slot.spec.parent;
    KeySlot* parent_slot = table.live_slot(parent);
    if (parent_slot == nullptr || parent_slot->child_count == 0) return;
    parent_slot->child_count -= 1;
    key = parent;
  }
}

// Gives up a subscription's hold on its parent key, which goes while nothing else needs it.
void drop_parent_hold(RuntimeState& rt, const KeySpec& spec) {
  if (spec.parent == kRootKey) return;
  auto table = rt.keys.borrow_mut();
  if (KeySlot* parent = table->live_slot(spec.parent)) {
    if (parent->subscriber_count > 0) parent->subscriber_count -= 1;
  }
  release_in(*table, spec.parent);
}

// Removes the subscription of `spec` and its trigger when no reader has it.
void remove_if_unread(RuntimeState& rt, const KeySpec& spec) {
  qor_reactive::OwnerKey owner;
  {
    auto subs = rt.subscriptions.borrow_mut();
    auto found = subs->find(spec);
    if (found == subs->end() || !found->second.observers.empty()) return;
    owner = found->second.owner;
    subs->erase(found);
  }
  qor_reactive::dispose_owner(owner);
  drop_parent_hold(rt, spec);
}

// At the end of a drain round: the retired subscriptions nobody read again go.
void sweep_retired() {
  RuntimeState* state = runtime_slot.peek();
  if (state == nullptr) return;
  std::vector<KeySpec> specs;
  {
    auto retired = state->retired.borrow_mut();
    retired->sweep_queued = false;
    specs.swap(retired->specs);
  }
  for (const KeySpec& spec : specs) remove_if_unread(*state, spec);
  specs.clear();
  auto retired = state->retired.borrow_mut();
  if (retired->specs.empty()) retired->specs.swap(specs);  // keeps the room for the next round
}

// Keeps an unread subscription until the end of the drain round under way; false outside one,
// where it goes at once.
bool retire(RuntimeState& rt, const KeySpec& spec) {
  if (!rt.retired.borrow()->sweep_queued) {
    if (qor_reactive::defer_to_turn_end([] { sweep_retired(); })) return false;
    rt.retired.borrow_mut()->sweep_queued = true;
  }
  rt.retired.borrow_mut()->specs.push_back(spec);
  return true;
}

// A retired subscription nobody read again, moved under `spec` with its trigger; `moved_from`
// gets the key it had. The end of the map when there is none.
Subscriptions::iterator take_retired(RuntimeState& rt, Subscriptions& subs, const KeySpec& spec,
                                     std::optional<KeySpec>& moved_from) {
  auto retired = rt.retired.borrow_mut();
  while (!retired->specs.empty()) {
    const KeySpec old = retired->specs.back();
    retired->specs.pop_back();
    auto at = subs.find(old);
    // Read again since, or already taken over.
    if (at == subs.end() || !at->second.observers.empty()) continue;
    Subscriptions::node_type node = subs.extract(at);
    node.key() = spec;
    moved_from = old;
    return subs.insert(std::move(node)).position;
  }
  return subs.end();
}

}  // namespace

ModelKey ModelRuntime::intern_key(const KeySpec& spec) {
  auto table = runtime().keys.borrow_mut();
  auto found = table->map.find(spec);
  if (found != table->map.end()) return found->second;
  std::uint32_t index;
  if (!table->free_list.empty()) {
    index = table->free_list.back();
    table->free_list.pop_back();
  } else {
    index = static_cast<std::uint32_t>(table->slots.size());
    table->slots.emplace_back();
  }
  KeySlot& slot = table->slots[index];
  slot.spec = spec;
  slot.occupied = true;
  slot.child_count = 0;
  slot.subscriber_count = 0;
  ModelKey key{index, slot.generation};
  table->insert(spec, key);
  if (KeySlot* parent = table->live_slot(spec.parent)) parent->child_count += 1;
  return key;
}

KeyLookup ModelRuntime::lookup_key(const KeySpec& spec) {
  auto table = runtime().keys.borrow();
  auto found = table->map.find(spec);
  if (found == table->map.end() || !table->alive(found->second)) return {};
  return {true, found->second};
}

bool ModelRuntime::key_alive(ModelKey key) { return runtime().keys.borrow()->alive(key); }

KeySpec ModelRuntime::key_parts(ModelKey key) {
  auto table = runtime().keys.borrow();
  if (key == kRootKey || !table->alive(key)) return {};
  return table->slots[key.index].spec;
}

void ModelRuntime::pin_key(ModelKey key) {
  auto table = runtime().keys.borrow_mut();
  if (KeySlot* slot = table->live_slot(key)) slot->pinned = true;
}

void ModelRuntime::release_key(ModelKey key) {
  auto table = runtime().keys.borrow_mut();
  release_in(*table, key);
}

void ModelRuntime::track(const KeySpec& spec) {
  std::optional<qor_reactive::NodeKey> observer = qor_reactive::current_observer();
  if (!observer) return;
  RuntimeState& rt = runtime();
  qor_reactive::Trigger trigger;
  bool created = false;
  bool appended = false;
  std::optional<KeySpec> moved_from;
  {
    auto subs = rt.subscriptions.borrow_mut();
    auto found = subs->find(spec);
    if (found == subs->end()) {
      found = take_retired(rt, *subs, spec, moved_from);
      created = true;
    }
    if (found == subs->end()) {
      // The trigger lives in an owner of its own below the root, so it outlives the reader
      // that created it and goes with the subscription.
      qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
      qor_reactive::Trigger made =
          qor_reactive::with_owner(owner, [] { return qor_reactive::Trigger::create(); });
      found = subs->emplace(spec, Subscription{{}, made, owner}).first;
    }
    auto& observers = found->second.observers;
    if (std::find(observers.begin(), observers.end(), *observer) == observers.end()) {
      observers.push_back(*observer);
      appended = true;
    }
    trigger = found->second.trigger;
  }
  if (moved_from) drop_parent_hold(rt, *moved_from);
  if (created) {
    auto table = rt.keys.borrow_mut();
    if (KeySlot* parent = table->live_slot(spec.parent)) parent->subscriber_count += 1;
  }
  if (appended) {
    qor_reactive::NodeKey who = *observer;
    qor_reactive::on_observer_cleanup([spec, who] { ModelRuntime::untrack(spec, who); });
  }
  trigger.track();
}

void ModelRuntime::untrack(const KeySpec& spec, qor_reactive::NodeKey observer) {
  RuntimeState* state = runtime_slot.peek();
  if (state == nullptr) return;  // the thread's model state is already gone
  {
    auto subs = state->subscriptions.borrow_mut();
    auto found = subs->find(spec);
    if (found == subs->end()) return;
    auto& observers = found->second.observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    if (!observers.empty()) return;
  }
  if (retire(*state, spec)) return;
  remove_if_unread(*state, spec);
}

void ModelRuntime::notify_path(const KeySpec& spec) {
  RuntimeState& rt = runtime();
  // At most three levels in practice: field, record, store.
  std::vector<KeySpec> path;
  path.push_back(spec);
  {
    auto table = rt.keys.borrow();
    ModelKey at = spec.parent;
    while (at != kRootKey && table->alive(at)) {
      const KeySpec& own = table->slots[at.index].spec;
      path.push_back(own);
      at = own.parent;
    }
  }
  std::vector<qor_reactive::Trigger> triggers;
  {
    auto subs = rt.subscriptions.borrow();
    if (subs->empty()) return;
    for (const KeySpec& entry : path) {
      auto found = subs->find(entry);
      if (found != subs->end()) triggers.push_back(found->second.trigger);
    }
  }
  for (const qor_reactive::Trigger& trigger : triggers) trigger.notify();
}

void ModelRuntime::notify_fields(const std::vector<std::uint64_t>& parts, std::string_view name,
                                 ChangeKind kind) {
  if (parts.empty()) return;
  ModelKey current = kRootKey;
  std::uint64_t target_part = parts.back();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    KeyLookup found = lookup_key({current, parts[i]});
    if (!found.found) {
      target_part = parts[i];
      break;
    }
    current = found.key;
  }
  if (!changes_muted() && has_change_subscribers()) {
    ModelChange change;
    change.path = parts;
    change.name = std::string(name);
    change.transaction = transaction_name();
    change.kind = kind;
    call_change_subscribers(change);
  }
  notify_path({current, target_part});
}

bool ModelRuntime::has_change_subscribers() {
  return !runtime().change_subscribers.borrow()->list.empty();
}

void ModelRuntime::call_change_subscribers(const ModelChange& change) {
  std::vector<ChangeCallback> callbacks;
  {
    auto subs = runtime().change_subscribers.borrow();
    callbacks.reserve(subs->list.size());
    for (const auto& entry : subs->list) callbacks.push_back(entry.second);
  }
  for (const ChangeCallback& callback : callbacks) (*callback)(change);
}

std::uint64_t ModelRuntime::add_change_subscriber(ChangeCallback callback) {
  auto subs = runtime().change_subscribers.borrow_mut();
  std::uint64_t id = subs->next_id++;
  subs->list.emplace_back(id, std::move(callback));
  return id;
}

void ModelRuntime::remove_change_subscriber(std::uint64_t id) noexcept {
  RuntimeState* rt = runtime_slot.peek();
  if (rt == nullptr) return;
  ChangeCallback removed;  // released after the borrow
  auto subs = rt->change_subscribers.try_borrow_mut();
  if (!subs) return;
  auto& list = (*subs)->list;
  auto found =
      std::find_if(list.begin(), list.end(), [id](const auto& e) { return e.first == id; });
  if (found == list.end()) return;
  removed = std::move(found->second);
  list.erase(found);
  subs.reset();
}

bool ModelRuntime::is_recording() { return runtime().recording != 0; }

void ModelRuntime::begin_recording() { runtime().recording += 1; }

void ModelRuntime::end_recording() noexcept {
  RuntimeState* rt = runtime_slot.peek();
  if (rt != nullptr && rt->recording > 0) rt->recording -= 1;
}

bool ModelRuntime::changes_muted() { return runtime().muted; }

void ModelRuntime::set_muted(bool muted) {
  if (muted) {
    runtime().muted = true;
  } else if (RuntimeState* rt = runtime_slot.peek()) {
    rt->muted = false;  // reached from destructors: never creates the runtime
  }
}

std::optional<std::string> ModelRuntime::transaction_name() {
  return *runtime().transaction.borrow();
}

std::optional<std::string> ModelRuntime::set_transaction_name(std::optional<std::string> name) {
  auto current = runtime().transaction.borrow_mut();
  return std::exchange(*current, std::move(name));
}

void ModelRuntime::restore_transaction_name(std::optional<std::string> name) noexcept {
  RuntimeState* rt = runtime_slot.peek();
  if (rt == nullptr) return;
  if (auto current = rt->transaction.try_borrow_mut()) **current = std::move(name);
}

void ModelRuntime::open_pending_edit(const FieldPath& path, std::string_view name,
                                     qor::UniqueFunction<SharedValue()> current) {
  RuntimeState& rt = runtime();
  {
    auto pending = rt.pending_edits.borrow();
    if (pending->count(path) != 0) return;
  }
  SharedValue value = current();
  auto pending = rt.pending_edits.borrow_mut();
  pending->emplace(path, PendingEdit{std::move(value), std::string(name)});
}

std::optional<SharedValue> ModelRuntime::take_pending_edit(const FieldPath& path) {
  auto pending = runtime().pending_edits.borrow_mut();
  auto found = pending->find(path);
  if (found == pending->end()) return std::nullopt;
  SharedValue value = std::move(found->second.before);
  pending->erase(found);
  return value;
}

bool ModelRuntime::has_pending_edit_besides(const FieldPath& except) {
  const auto pending = runtime().pending_edits.borrow();
  return std::any_of(pending->begin(), pending->end(),
                     [&](const auto& entry) { return entry.first != except; });
}

std::optional<std::string> ModelRuntime::pending_edit_name(std::uint64_t store_id) {
  const auto pending = runtime().pending_edits.borrow();
  for (const auto& [path, edit] : *pending) {
    if (path[0] == store_id) return edit.name;
  }
  return std::nullopt;
}

}  // namespace qor_model
