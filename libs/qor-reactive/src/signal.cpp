// The untyped half of signal reads and writes.

#include "qor_reactive/signal.hpp"

#include <bit>
#include <cstdint>

#include "runtime_impl.hpp"

namespace qor_reactive {
CellRef tracked_value_cell(NodeKey key) {
  auto rt = runtime_mut();
  ReactiveNode* node = rt->nodes.get(key);
  if (node == nullptr || !node->value) return {};
  rt->track_read(key, node);
  return node->value;
}

namespace detail {

ValueCell* tracked_value(NodeKey key, qor::TypeId type, const qor::SourceLocation& created_at) {
  auto rt = runtime_mut();
  ReactiveNode* node = rt->nodes.get(key);
  if (node == nullptr || !node->value) panic_disposed_read(created_at);
  rt->track_read(key, node);
  ValueCell* cell = node->value.get();
  if (cell->type() != type) panic_disposed_read(created_at);
  return cell;
}

ValueCell* untracked_value(NodeKey key, qor::TypeId type, const qor::SourceLocation& created_at) {
  auto rt = runtime_mut();
  ReactiveNode* node = rt->nodes.get(key);
  if (node == nullptr || !node->value || node->value->type() != type)
    panic_disposed_read(created_at);
  return node->value.get();
}

bool track_first_read(NodeKey key, std::byte* source, std::byte* observer_record) noexcept {
  auto& observer = *reinterpret_cast<ReactiveNode*>(observer_record);
  auto& read = *reinterpret_cast<ReactiveNode*>(source);
  NodeKey observer_key = read_path.observer_key;
  // A node never depends on itself; an edge that might exist already needs the search.
  if (std::bit_cast<std::uint64_t>(key) == std::bit_cast<std::uint64_t>(observer_key)) return false;
  // Both counts in hand before the first store, which the compiler cannot tell from them.
  std::uint32_t source_pos = observer.sources.count();
  std::uint32_t subscriber_pos = read.subscribers.count();
  if (source_pos != 0 && subscriber_pos != 0) [[unlikely]]
    return false;
  if (source_pos == observer.sources.capacity() || subscriber_pos == read.subscribers.capacity())
    return false;  // growth: full path
  Edge* source_entry = observer.sources.begin() + source_pos;
  Edge* subscriber_entry = read.subscribers.begin() + subscriber_pos;
  *source_entry = Edge{key, subscriber_pos};
  *subscriber_entry = Edge{observer_key, source_pos};
  observer.sources.set_count(source_pos + 1);
  read.subscribers.set_count(subscriber_pos + 1);
  return true;
}

void finish_write(NodeKey key) {
  bool request;  // the drain is requested with the runtime free
  {
    auto rt = runtime_mut();
    ReactiveNode* node = rt->nodes.get(key);
    if (node == nullptr) return;
    request = rt->change_step(key, *node);
  }
  if (request) request_drain();
}

void write_value(NodeKey key, const qor::SourceLocation& loc, qor::TypeId type,
                 bool (*apply)(ValueCell& cell, void* context), void* context) {
  bool request;  // the drain is requested with the runtime free
  {
    auto rt = runtime_mut();
    ReactiveNode* node = rt->nodes.get(key);
    if (node == nullptr) {
      rt->record_disposed_write(loc);
      return;
    }
    if (!node->value) return;
    ValueCell* cell = node->value.get();
    if (cell->is_borrowed()) panic_write_during_read();
    if (cell->type() != type) return;
    bool changed;
    {
      CellWriteScope scope(cell);
      changed = apply(*cell, context);
    }
    if (!changed) return;
    request = rt->change_step(key, *node);
  }
  if (request) request_drain();
}

}  // namespace detail
}  // namespace qor_reactive
