// The runtime side of untracked and with_owner.

#include "qor_reactive/scope.hpp"

#include "runtime_impl.hpp"

#include <exception>
#include <utility>

namespace qor_reactive::detail {

void push_null_observer() { runtime_mut()->push_observer(kNullObserver); }

OwnerKey exchange_current_owner(OwnerKey owner) {
  return std::exchange(runtime_mut()->current_owner, owner);
}

OwnerRestoreGuard::~OwnerRestoreGuard() {
  if (!armed_) return;
  RuntimeCell* cell = runtime_slot.peek();
  if (cell == nullptr) return;
  auto rt = cell->try_borrow_mut();
  if (!rt) std::terminate();  // a second failure while unwinding
  (*rt)->current_owner = saved_;
}

}  // namespace qor_reactive::detail
