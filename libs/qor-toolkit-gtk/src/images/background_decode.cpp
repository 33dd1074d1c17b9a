// The worker threads of image work, and the way back of decode results.
#include "images/background_decode.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "images/image_decoder.hpp"
#include "input/cross_thread_tasks.hpp"
#include "qor/log.hpp"

namespace qor_toolkit_gtk {
namespace {

// At most this many images are decoded or drawn at once, which bounds their memory together.
constexpr int kImageThreads = 2;
constexpr std::string_view kImagesTarget = "qor_toolkit_gtk::images";

class ImageWorkers {
 public:
  void push(ImageWork work) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    if (running_ < kImageThreads) {
      ++running_;
      std::thread([this] { run(); }).detach();
    }
  }

 private:
  void run() {
    for (;;) {
      ImageWork work;
      {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          --running_;
          return;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::deque<ImageWork> queue_;
  int running_ = 0;
};

std::atomic<std::uint64_t> g_decodes_begun{0};

ImageWorkers& image_workers() {
  static ImageWorkers& workers = *new ImageWorkers;  // leaked: its threads may outlive main
  return workers;
}

}  // namespace

void run_on_image_worker(ImageWork work) { image_workers().push(std::move(work)); }

std::uint64_t image_decodes_begun() noexcept {
  return g_decodes_begun.load(std::memory_order_relaxed);
}

PendingDecode decode_off_main_thread(SharedImageBytes bytes, DecodedUse use, DecodeFinish finish) {
  const std::span<const std::uint8_t> view =
      bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
  // The rest of the checks read the bytes, at a cost that grows with them: the worker's.
  if (std::optional<std::string> refusal = quick_decode_refusal(view)) {
    qor::log(qor::Level::Warn, kImagesTarget, "image not decoded: {}", *refusal);
    finish(std::nullopt);
    return PendingDecode();
  }
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  run_on_image_worker(
      [bytes = std::move(bytes), finish = std::move(finish), cancelled, use]() mutable {
        std::optional<DecodedImage> image;
        std::string failure;
        if (!cancelled->load(std::memory_order_relaxed)) {
          g_decodes_begun.fetch_add(1, std::memory_order_relaxed);
          try {
            qor::Expected<DecodedImage> decoded =
                decode_untrusted_image(*bytes, kDecoderLimits, cancelled.get(), use);
            if (decoded.ok()) {
              image.emplace(std::move(decoded).value());
            } else {
              failure = decoded.error();
            }
          } catch (const std::exception&) {
            failure = std::string(kImageNotDecoded) + "out of memory";
          }
        }
        bytes.reset();
        // A cancelled decode is no failure: its picture asked for something else.
        if (cancelled->load(std::memory_order_relaxed)) {
          image.reset();
          failure.clear();
        }
        post_from_any_thread([image = std::move(image), failure = std::move(failure),
                              finish = std::move(finish)]() mutable {
          if (!image && !failure.empty()) qor::log(qor::Level::Warn, kImagesTarget, "{}", failure);
          finish(std::move(image));
        });
      });
  return PendingDecode(std::move(cancelled));
}

}  // namespace qor_toolkit_gtk
