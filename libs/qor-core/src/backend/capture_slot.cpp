// The capture slot's claim and completion rules.
#include "qor_core/capture_slot.hpp"

#include <utility>

namespace qor_core {

// Returns false when the slot is already claimed for this same request, so a repeated begin does
// not wipe its result. A different request takes the slot over and resets it to pending.
bool CaptureSlot::begin(std::uint32_t request) {
  CaptureValue dropped;  // the old text dies after the borrow
  auto state = state_.borrow_mut();
  if (state->claimed && state->request == request) return false;
  dropped = std::exchange(state->value, CapturePending{});
  state->claimed = true;
  state->request = request;
  return true;
}

void CaptureSlot::complete(std::uint32_t request, std::optional<std::string> text) {
  auto state = state_.borrow_mut();
  // Only the first completion of the current request counts; one for a replaced request is
  // ignored.
  if (!state->claimed || state->request != request ||
      !std::holds_alternative<CapturePending>(state->value)) {
    return;
  }
  if (text) {
    state->value = std::move(*text);
  } else {
    state->value = CaptureCompleted{};
  }
}

CaptureValue CaptureSlot::read() const { return state_.borrow()->value; }

}  // namespace qor_core
