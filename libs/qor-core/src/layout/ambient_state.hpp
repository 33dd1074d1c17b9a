#pragma once
// The thread's record of ambient values: one per window, the safe-area override and the current
// transition.

#include <optional>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/transition.hpp"

namespace qor_core {

struct AmbientState {
  std::vector<std::pair<NodeId, Ambient>> windows;  // in creation order
  std::optional<SafeAreaInsets> safe_area_override;
  std::optional<Transition> current_transition;  // placement consults it before the nodes'
};

qor::BorrowCell<AmbientState>& ambient_state();

// Whether the thread's current transition is set.
inline bool ambient_transition_set() {
  return ambient_state().borrow()->current_transition.has_value();
}

}  // namespace qor_core
