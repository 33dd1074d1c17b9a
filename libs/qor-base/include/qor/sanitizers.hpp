#pragma once

// Whether this program is built with AddressSanitizer or ThreadSanitizer. Both reserve terabytes
// of address space for their shadow memory (so no address-space limit leaves them room) and
// keep or fill memory by design (so resident memory says nothing about leaks).

namespace qor {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace qor
