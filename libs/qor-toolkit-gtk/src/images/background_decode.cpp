// The worker threads of image decodes, and the way back of their results.
#include "images/background_decode.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "input/cross_thread_tasks.hpp"
#include "qor/log.hpp"

namespace qor_toolkit_gtk {
namespace {

// At most this many images are decoded at once, which bounds their memory together.
constexpr int kDecodeThreads = 2;
constexpr std::string_view kImagesTarget = "qor_toolkit_gtk::images";
constexpr std::string_view kUndecodable = "the bytes do not decode";

struct DecodeJob {
  SharedImageBytes bytes;
  DecodeFinish finish;
  std::optional<DecodedImage> image;
};

class DecodeWorkers {
 public:
  void push(DecodeJob job) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (running_ < kDecodeThreads) {
      ++running_;
      std::thread([this] { work(); }).detach();
    }
  }

 private:
  void work() {
    for (;;) {
      DecodeJob job;
      {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          --running_;
          return;
        }
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        job.image = decode_image_bytes(*job.bytes);
      } catch (const std::exception&) {
        job.image.reset();  // out of memory: the image does not decode
      }
      job.bytes.reset();
      post_from_any_thread([job = std::move(job)]() mutable {
        if (!job.image) {
          qor::log(qor::Level::Warn, kImagesTarget, "image not decoded: {}", kUndecodable);
        }
        DecodeFinish finish = std::move(job.finish);
        finish(std::move(job.image));
      });
    }
  }

  std::mutex mutex_;
  std::deque<DecodeJob> queue_;
  int running_ = 0;
};

DecodeWorkers& decode_workers() {
  static DecodeWorkers& workers = *new DecodeWorkers;  // leaked: its threads may outlive main
  return workers;
}

}  // namespace

void decode_off_main_thread(SharedImageBytes bytes, DecodeFinish finish) {
  const std::span<const std::uint8_t> view =
      bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
  if (std::optional<std::string> refusal = decode_refusal(view)) {
    qor::log(qor::Level::Warn, kImagesTarget, "image not decoded: {}", *refusal);
    finish(std::nullopt);
    return;
  }
  decode_workers().push(DecodeJob{std::move(bytes), std::move(finish), std::nullopt});
}

}  // namespace qor_toolkit_gtk
