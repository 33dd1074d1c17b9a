#pragma once
// Decoding image bytes from outside in a decoder process. The image libraries do not stay within
// bounds on hostile bytes (an SVG filter that aborts, another that draws for hours, documents
// that take a gigabyte), so bytes the application did not ship are decoded by this same program
// started again as a decoder: with a limit on its memory and its CPU time, its system calls
// restricted to what decoding needs (no file written, no process started, no socket), killed at
// a wall deadline, it answers the pixels or why it did not decode them. A decoder that fails in any way
// costs its image, never this process. Decoders are started one ahead, so an image waits for a
// decoder that has already loaded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"
#include "qor/expected.hpp"

namespace qor_toolkit_gtk {

struct DecoderLimits {
  // Address space, the program's own mappings included (about 90 MiB before it decodes).
  std::uint64_t memory_bytes = 0;
  std::chrono::seconds cpu{0};
  std::chrono::milliseconds wall{0};
};

// Room for the largest image the caps allow (2^26 pixels, 256 MiB) with its input and the
// loaders' own copies; a photograph decodes in a few hundredths of a second of CPU. CPU time
// counts every thread of the decoder (the SVG library draws filters on two, whatever the
// machine's core count).
inline constexpr DecoderLimits kDecoderLimits{std::uint64_t{1} << 30, std::chrono::seconds(4),
                                              std::chrono::milliseconds(8000)};

// An SVG document's scan, on an image worker before any decoder starts, holds the worker no
// longer than a decoder may take.
static_assert(kMaxSvgScanCpu <= kDecoderLimits.cpu);

// Every failure's text starts with this.
inline constexpr std::string_view kImageNotDecoded = "image not decoded: ";

// The text that follows "image not decoded: " when the decode was abandoned.
inline constexpr std::string_view kDecodeAbandoned = "no longer wanted, abandoned";

// The image, or why it was not decoded ("image not decoded: …"): refused before any decoding
// (`decode_refusal`), refused or failed by the decoder, or the decoder passed a limit or
// stopped. Any thread; blocks for at most the wall deadline (and the time to send the bytes),
// and half a second for a killed decoder to end: one the kernel holds longer (in a wait on a file
// system that does not answer) is said once in the log, left to end by itself and never waited
// for again. A decoder that answered is killed with anything it forked; what it wrote on its
// stderr joins this process's log (target "qor_toolkit_gtk::image_decoder"). Once `abandoned` (when given)
// is set, from any thread, the decode ends within a few hundredths of a second, its decoder
// killed, with kDecodeAbandoned. An image to be drawn comes back ready to draw.
qor::Expected<DecodedImage> decode_untrusted_image(std::span<const std::uint8_t> bytes,
                                                   const DecoderLimits& limits = kDecoderLimits,
                                                   const std::atomic<bool>* abandoned = nullptr,
                                                   DecodedUse use = DecodedUse::Kept);

}  // namespace qor_toolkit_gtk
