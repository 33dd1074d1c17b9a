#pragma once

// Whether this program is built with AddressSanitizer or ThreadSanitizer. Both reserve terabytes
// of address space for their shadow memory (so no address-space limit leaves them room) and
// keep or fill memory by design (so resident memory says nothing about leaks).
//
// QOR_SANITIZED is defined for code that must differ before compiling (a declaration of the
// sanitizers' own interface); everything else reads `qor::kSanitized`.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOR_SANITIZED 1
#endif
#endif

namespace qor {

#ifdef QOR_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace qor
