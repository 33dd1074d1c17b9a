#pragma once

// Pairs one requested window capture with the next painted frame. The backend keeps one slot per
// window, shared by reference counting; main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qor/borrow_cell.hpp"

namespace qor_core {

struct CapturePending {
  friend bool operator==(CapturePending, CapturePending) = default;
};
// Completed without a text: the frame was painted and the window can be captured.
struct CaptureCompleted {
  friend bool operator==(CaptureCompleted, CaptureCompleted) = default;
};
using CaptureValue = std::variant<CapturePending, CaptureCompleted, std::string>;

class CaptureSlot {
 public:
  // Claims the slot for `request`. False, with nothing changed, when it is already claimed by
  // that request; otherwise any stored value is dropped and the slot reads pending.
  bool begin(std::uint32_t request);
  // Stores the result of `request` when the slot is claimed by it and still pending; otherwise
  // the text is dropped. No text completes without one.
  void complete(std::uint32_t request, std::optional<std::string> text);
  // A copy of what is stored; never changes the slot.
  CaptureValue read() const;

 private:
  struct State {
    CaptureValue value;
    bool claimed = false;
    std::uint32_t request = 0;
  };
  qor::BorrowCell<State> state_;
};

}  // namespace qor_core
