#pragma once
// Image work away from the main thread: two worker threads take decodes and canvas renders in
// turn. Whatever their size, bytes can take long to check and to decode (an SVG document of
// millions of elements, a progressive JPEG of many scans, a large image), so the main thread
// reads no more of them than their first bytes; each result comes back to the main loop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "images/image_codecs.hpp"
#include "qor/function.hpp"

namespace qor_toolkit_gtk {

using SharedImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using DecodeFinish = qor::UniqueFunction<void(std::optional<DecodedImage>)>;
using ImageWork = qor::UniqueFunction<void()>;

// Main thread: runs `work` on a worker, which hands its own result back to the main loop
// (`post_from_any_thread`). The work catches what it throws.
void run_on_image_worker(ImageWork work);

// A decode under way, as its requester holds it: cancelled, a decode that has not begun never
// begins (no decoder is asked), one in flight is abandoned and its decoder ended. Either way its
// `finish` still runs, with none, and nothing is logged. Ending the value cancels nothing.
class PendingDecode {
 public:
  PendingDecode() = default;
  explicit PendingDecode(std::shared_ptr<std::atomic<bool>> cancelled)
      : cancelled_(std::move(cancelled)) {}

  // Any thread.
  void cancel() const noexcept {
    if (cancelled_) cancelled_->store(true, std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Main thread. Bytes `quick_decode_refusal` names (too long, of no known format) are logged at
// WARN with the reason ("image not decoded: …") and `finish` runs at once with none. Others are
// checked and decoded on a worker (`decode_untrusted_image`), and `finish` runs later on the main
// loop with the image, or none (logged too) when they were refused or did not decode.
// An image to be drawn comes back ready to draw (`DecodedUse::Drawn`).
PendingDecode decode_off_main_thread(SharedImageBytes bytes, DecodedUse use, DecodeFinish finish);

// How many decodes a worker has begun (handed to `decode_untrusted_image`) in this process.
// Any thread.
std::uint64_t image_decodes_begun() noexcept;

}  // namespace qor_toolkit_gtk
