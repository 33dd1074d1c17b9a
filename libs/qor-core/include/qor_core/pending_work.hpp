#pragma once
// One item of the pending-work queue: an event and the node it is addressed to.

#include <cstdint>

#include "qor_core/tree_event.hpp"

namespace qor_core {

struct PendingWork {
  std::uint64_t target = 0;  // 64-bit node form; kWindowRootBits = the window root
  TreeEvent event;
  friend bool operator==(const PendingWork&, const PendingWork&) = default;
};

}  // namespace qor_core
