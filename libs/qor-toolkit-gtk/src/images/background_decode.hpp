#pragma once
// Decoding image bytes away from the main thread. Whatever their size, bytes can take long to
// decode (a progressive JPEG of many scans, a large image), so the main thread only checks them
// against the caps; two worker threads take the decodes in turn, and each result comes back to
// the main loop, which hands it to `finish`.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "images/image_codecs.hpp"
#include "qor/function.hpp"

namespace qor_toolkit_gtk {

using SharedImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using DecodeFinish = qor::UniqueFunction<void(std::optional<DecodedImage>)>;

// Main thread. Bytes `decode_refusal` names are logged at WARN with the reason ("image not
// decoded: …") and `finish` runs at once with none. Others are decoded on a worker, and `finish`
// runs later on the main loop with the image, or none (logged too) when they did not decode.
void decode_off_main_thread(SharedImageBytes bytes, DecodeFinish finish);

}  // namespace qor_toolkit_gtk
