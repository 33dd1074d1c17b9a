// The untyped half of signal reads and writes.

#include "qor_reactive/signal.hpp"

#include "runtime_impl.hpp"

namespace qor_reactive {
// A missing node or one without a value gives an empty CellRef and records no read, whereas
// tracked_value panics in both cases.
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

// Makes the same checks as tracked_value but skips track_read, so the read leaves no dependency
// behind.
ValueCell* untracked_value(NodeKey key, qor::TypeId type, const qor::SourceLocation& created_at) {
  auto rt = runtime_mut();
  ReactiveNode* node = rt->nodes.get(key);
  if (node == nullptr || !node->value || node->value->type() != type)
    panic_disposed_read(created_at);
  return node->value.get();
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

// The callback edits the cell in place and returns whether it changed anything; on false the
// function ends before change_step and requests no drain.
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
    // Tested before apply runs, since a write during a read of this cell would alter the value
    // under its reader.
    if (cell->is_borrowed()) panic_write_during_read();
    if (cell->type() != type) return;
    bool changed;
    {
      // The inner block closes the write scope before change_step; if apply throws, the scope
      // still closes and no change is recorded.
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
