// The thread's dark-mode signal.
#include "qor_core/dark_mode.hpp"

#include "qor/panic.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "services/appearance_state.hpp"

namespace qor_core {

qor_reactive::Signal<bool> dark_mode_signal() {
  qor::BorrowCell<AppearanceState>& state = appearance_state();
  {
    auto appearance = state.borrow();
    // This borrow must end before the backend is asked and before the mutable borrow below.
    if (appearance->dark_mode) return *appearance->dark_mode;
  }
  // While the tree cannot answer, light until the next refresh.
  const bool dark =
      try_with_tree([](Tree& tree) { return tree.backend().is_dark(); }).value_or(false);
  // A detached owner keeps the signal from being tied to the scope that first reads it.
  qor_reactive::OwnerKey owner = qor_reactive::create_detached_owner();
  auto signal =
      qor_reactive::with_owner(owner, [&] { return qor_reactive::Signal<bool>::create(dark); });
  auto appearance = state.borrow_mut();
  // No borrow was held while the backend answered, so a nested call could have stored a signal
  // already. Replacing it would strand its readers on a signal that is no longer refreshed.
  if (appearance->dark_mode) qor::panic("reentrant init");
  appearance->dark_mode = signal;
  return signal;
}

}  // namespace qor_core
