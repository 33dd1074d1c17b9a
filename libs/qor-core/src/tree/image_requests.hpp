#pragma once
// Image work the backend answers later: pending decode, encode, render and export requests by
// request id, their completion when the answer event is flushed, and the release of native images
// nobody wants any more. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "qor/async.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

using DecodeResult = std::variant<ImageInfo, std::uint8_t>;  // the image, or an error code
using EncodeResult = std::variant<Bytes, std::string>;       // bytes, or an error text
using RenderResult = std::variant<ImageInfo, std::string>;   // the image, or an error text
using ExportResult = std::variant<Bytes, std::string>;       // PDF bytes, or an error text

// What a waiting task and its pending request share.
template <class Result>
struct ImageRequestCell {
  std::optional<Result> result;
  bool abandoned = false;  // the waiting side gave up
  std::optional<qor::Waker> waker;
};
template <class Result>
using SharedImageRequestCell = std::shared_ptr<qor::BorrowCell<ImageRequestCell<Result>>>;

// Either a run-once callback or a cell a task waits on.
template <class Result>
using ImageCompletion =
    std::variant<qor::UniqueFunction<void(Result)>, SharedImageRequestCell<Result>>;

template <class Result>
struct PendingImageRequest {
  std::uint64_t handle = 0;  // where the native image will live (decode and render)
  ImageCompletion<Result> completion;
};

// Registers a request under its id before the host operation is called, since the backend may
// answer from inside it. A request id already pending in that kind is a programming error.
void await_image_decode(std::uint64_t request, std::uint64_t handle,
                        ImageCompletion<DecodeResult> completion);
void await_image_encode(std::uint64_t request, ImageCompletion<EncodeResult> completion);
void await_canvas_render(std::uint64_t request, std::uint64_t handle,
                         ImageCompletion<RenderResult> completion);
void await_pdf_export(std::uint64_t request, ImageCompletion<ExportResult> completion);

// Queues a native image for release by the next flush round.
void queue_image_release(std::uint64_t handle);
// The handles waiting for release, oldest first.
std::vector<std::uint64_t> queued_image_releases();

// Releases the queued native images while a tree is free to take them; the rest stay queued.
void apply_image_releases();
// Complete the pending request of the answer's id, if any.
void on_image_decoded(const TreeEvent::ImageDecoded& result);
void on_image_encoded(const TreeEvent::ImageEncoded& result);
void on_canvas_rendered(const TreeEvent::CanvasRendered& result);
void on_pdf_exported(const TreeEvent::PdfExported& result);

}  // namespace qor_core
