#pragma once

// Whether resident memory says anything about leaks in this test program: AddressSanitizer keeps
// freed memory in quarantine and ThreadSanitizer fills its shadow memory, so under either it
// grows by design.

namespace qor_testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

// How many times longer than in a plain build a time bound in a test may take: the sanitizers
// slow every memory access.
inline constexpr int kSlowdown = kResidentMemoryMeaningful ? 1 : 10;

}  // namespace qor_testing
