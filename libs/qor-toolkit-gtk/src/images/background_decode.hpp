#pragma once
// Decoding large images away from the main thread. Two worker threads take the decodes in turn;
// each result comes back to the main loop, which hands it to `finish`.

#include <cstdint>
#include <optional>

#include "images/image_codecs.hpp"
#include "qor/function.hpp"

namespace qor_toolkit_gtk {

// Images of more pixels than this are decoded off the main thread: a decode of this size takes a
// few milliseconds, one of a screen-sized image some hundreds.
inline constexpr std::uint64_t kMainThreadDecodePixels = std::uint64_t{1} << 18;

using DecodeFinish = qor::UniqueFunction<void(std::optional<DecodedImage>)>;

// Main thread: decodes `bytes` on a worker; `finish` runs later on the main loop with the result
// (none when the bytes do not decode).
void decode_in_background(qor_core::Bytes bytes, DecodeFinish finish);

}  // namespace qor_toolkit_gtk
