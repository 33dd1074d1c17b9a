#pragma once

// Whether resident memory says anything about leaks in this test program: AddressSanitizer keeps
// freed memory in quarantine and ThreadSanitizer fills its shadow memory, so under either it
// grows by design.

#include "qor/sanitizers.hpp"

namespace qor_testing {

inline constexpr bool kResidentMemoryMeaningful = !qor::kSanitized;

// How many times longer than in a plain build a time bound in a test may take: the sanitizers
// slow every memory access.
inline constexpr int kSlowdown = kResidentMemoryMeaningful ? 1 : 10;

}  // namespace qor_testing
