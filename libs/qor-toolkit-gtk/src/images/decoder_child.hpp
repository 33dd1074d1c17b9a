#pragma once
// The decoder side of `decode_untrusted_image`: this program started again with the marker below
// in its environment decodes one image sent on descriptor 3 and ends, before main and before any
// thread or GTK starts.

#include <cstdint>

namespace qor_toolkit_gtk {

// The environment variable that makes a start a decoder; its value is "<memory bytes>:<cpu s>".
const char* image_decoder_marker() noexcept;

// The descriptor the decoder reads its request from and writes its answer to.
inline constexpr int kDecoderChannel = 3;

// Whether the decoder's memory is limited: the sanitizers reserve more address space than any
// limit would leave, so a sanitized decoder keeps only its CPU limit and deadline.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kDecoderMemoryLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kDecoderMemoryLimited = false;
#else
inline constexpr bool kDecoderMemoryLimited = true;
#endif
#else
inline constexpr bool kDecoderMemoryLimited = true;
#endif

}  // namespace qor_toolkit_gtk
