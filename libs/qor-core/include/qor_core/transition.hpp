#pragma once
// An animation description set on a node or for the thread; the backend reads curve and
// duration.

#include <cstdint>

namespace qor_core {

struct Transition {
  std::uint64_t curve = 0;
  double duration = 0;  // seconds
  friend bool operator==(const Transition&, const Transition&) = default;
};

}  // namespace qor_core
