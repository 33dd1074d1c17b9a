// The restore guard of with_owner.

#include "qor_reactive/scope.hpp"

#include <exception>

namespace qor_reactive::detail {

OwnerRestoreGuard::~OwnerRestoreGuard() {
  if (!armed_) return;
  RuntimeCell* cell = runtime_slot.peek();
  if (cell == nullptr) return;
  auto rt = cell->try_borrow_mut();
  if (!rt) std::terminate();  // a second failure while unwinding
  (*rt)->current_owner = saved_;
}

}  // namespace qor_reactive::detail
