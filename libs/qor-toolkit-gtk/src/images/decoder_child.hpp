#pragma once
// The decoder side of `decode_untrusted_image`: this program started again with the marker below
// in its environment decodes one image sent on descriptor 3 and ends, before main and before any
// thread or GTK starts, before the program's own constructors.

#include <cstdint>
#include <string_view>

#include "qor/sanitizers.hpp"

namespace qor_toolkit_gtk {

// The environment variable that makes a start a decoder; its value is "<memory bytes>:<cpu s>",
// with this after it when the decoder is to say what of its confinement did not hold.
const char* image_decoder_marker() noexcept;
inline constexpr std::string_view kSayConfinement = ":say";

// What a decoder answers, rather than decode, when it could not leave the root user, or when
// nothing confines what it opens.
inline constexpr std::string_view kUndecodedAsRoot =
    "the decoder could not leave the root user: it decodes nothing as root";
inline constexpr std::string_view kUndecodedUnconfinedFiles =
    "untrusted images are not decoded: nothing confines a decoder's files here (no Landlock, "
    "and its opens could not be handed to the application)";

// The descriptor the decoder reads its request from and writes its answer to.
inline constexpr int kDecoderChannel = 3;

// The SVG library's drawing threads in a decoder, and the allocator's arenas, whatever the
// machine's core count: the address space they reserve counts against the memory limit.
inline constexpr const char* kDecoderDrawingThreads = "2";
inline constexpr int kDecoderMallocArenas = 2;

// Whether the decoder's memory is limited: the sanitizers reserve more address space than any
// limit would leave, so a sanitized decoder keeps only its CPU limit and deadline.
inline constexpr bool kDecoderMemoryLimited = !qor::kSanitized;

}  // namespace qor_toolkit_gtk
