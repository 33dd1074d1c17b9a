#pragma once

// Whether resident memory says anything about leaks in this test program: AddressSanitizer keeps
// freed memory in quarantine and ThreadSanitizer fills its shadow memory, so under either it
// grows by design.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_TESTING_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOR_TESTING_SANITIZED 1
#endif
#endif

namespace qor_testing {

#ifdef QOR_TESTING_SANITIZED
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

// How many times longer than in a plain build a time bound in a test may take: the sanitizers
// slow every memory access.
inline constexpr int kSlowdown = kResidentMemoryMeaningful ? 1 : 10;

}  // namespace qor_testing
