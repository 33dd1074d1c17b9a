// Frame callbacks: one-shot closures the native frame clock runs under an id.
#include <utility>

#include "frames/frame_state.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_core {
namespace {

thread_local constinit qor::ThreadSlot<qor::BorrowCell<FrameCallbacks>> frame_callbacks_slot{
    "frame callbacks"};

qor::UniqueFunction<void(const FrameInfo&)> take_callback(std::uint64_t id) {
  auto cell = frame_callbacks_state().borrow_mut();
  auto found = cell->callbacks.find(id);
  if (found == cell->callbacks.end()) return nullptr;
  qor::UniqueFunction<void(const FrameInfo&)> callback = std::move(found->second);
  cell->callbacks.erase(found);
  return callback;
}

}  // namespace

qor::BorrowCell<FrameCallbacks>& frame_callbacks_state() {
  return record_beside_tree(frame_callbacks_slot);
}

std::uint64_t add_frame_callback(qor::UniqueFunction<void(const FrameInfo&)> callback) {
  // Without the thread's state the closure is dropped with the panic.
  auto cell = frame_callbacks_state().borrow_mut();
  std::uint64_t id = ++cell->last_id;
  cell->callbacks.insert_or_assign(id, std::move(callback));
  return id;
}

void run_frame_callback_with(std::uint64_t id, const FrameInfo& info) {
  // Taken out first, so the callback may register new ones while it runs.
  qor::UniqueFunction<void(const FrameInfo&)> callback = take_callback(id);
  if (callback) callback(info);
}

void remove_frame_callback(std::uint64_t id) {
  // Dropped here, after the cell was released: its captures may reach the cell again.
  qor::UniqueFunction<void(const FrameInfo&)> callback = take_callback(id);
}

void run_frame_callback_guarded(std::uint64_t id, const FrameInfo& info) noexcept {
  qor::ffi_guard([&] { run_frame_callback_with(id, info); });
}

void remove_frame_callback_guarded(std::uint64_t id) noexcept {
  qor::ffi_guard([&] { remove_frame_callback(id); });
}

}  // namespace qor_core
