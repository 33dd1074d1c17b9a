// Pending image requests, their completion by the flush, and image releases.
#include "tree/image_requests.hpp"

#include <type_traits>
#include <unordered_map>
#include <utility>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/tree_access.hpp"
#include "tree/image_state.hpp"

namespace qor_core {
namespace {

thread_local constinit qor::ThreadSlot<qor::BorrowCell<ImageState>> image_slot{"image state"};

template <class Result>
using PendingMap = std::unordered_map<std::uint64_t, PendingImageRequest<Result>>;

// The member pointer selects the map of one kind, so ids need to be unique only within a kind:
// decode 7 and render 7 can wait together, while a second decode 7 panics and leaves the first
// entry in place.
template <class Result>
void add_pending(PendingMap<Result> ImageState::*map, std::uint64_t request,
                 PendingImageRequest<Result> pending) {
  auto images = image_state().borrow_mut();
  if (!((*images).*map).try_emplace(request, std::move(pending)).second) {
    qor::panic("image request {} is already pending", request);
  }
}

template <class Result>
std::optional<PendingImageRequest<Result>> take_pending(PendingMap<Result> ImageState::*map,
                                                        std::uint64_t request) {
  auto images = image_state().borrow_mut();
  auto& pending = (*images).*map;
  auto found = pending.find(request);
  if (found == pending.end()) return std::nullopt;
  // Moved out before the erase destroys it. The borrow ends on return, so the completion later
  // runs with the record free for new requests.
  PendingImageRequest<Result> entry = std::move(found->second);
  pending.erase(found);
  return entry;
}

// A native image nobody will take: released now when the tree is free, else queued for the next
// flush round. Without a tree it waits in the queue until one is installed.
void release_unwanted(std::uint64_t handle) {
  TreeState& state = tree_state();
  {
    // This borrow attempt ends with the block, before the handle is queued. It fails while the
    // tree is in use; an empty slot means no tree is installed.
    auto slot = state.tree.try_borrow_mut();
    if (slot && **slot) {
      (**slot)->backend().release_image_entry(handle);
      return;
    }
  }
  queue_image_release(handle);
  mark_tree_dirty();
}

// Takes the entry out first, so a second answer with the same id finds nothing and is ignored. A
// callback gets the result at once; a cell keeps it for its task, which is then woken.
template <class Result>
void complete(PendingMap<Result> ImageState::*map, std::uint64_t request, const Result& result) {
  std::optional<PendingImageRequest<Result>> entry = take_pending(map, request);
  if (!entry) return;
  if (auto* callback = std::get_if<qor::UniqueFunction<void(Result)>>(&entry->completion)) {
    qor::UniqueFunction<void(Result)> run = std::move(*callback);
    run(result);
    return;
  }
  const auto& cell = std::get<SharedImageRequestCell<Result>>(entry->completion);
  if (!cell) return;
  // Only decode and render results can hold a native image at the entry's handle. Encode and
  // export yield bytes, so even an abandoned cell just stores them. An error result leaves no
  // image to release.
  if constexpr (std::is_same_v<std::variant_alternative_t<0, Result>, ImageInfo>) {
    if (cell->borrow()->abandoned) {
      if (std::holds_alternative<ImageInfo>(result)) release_unwanted(entry->handle);
      return;
    }
  }
  std::optional<qor::Waker> waker;
  {
    auto shared = cell->borrow_mut();
    shared->result = result;
    // The waker is taken out under the borrow but woken after it ends, since the woken side may
    // borrow the cell at once to read the result.
    waker = std::exchange(shared->waker, std::nullopt);
  }
  if (waker) waker->wake();
}

}  // namespace

qor::BorrowCell<ImageState>& image_state() { return record_beside_tree(image_slot); }

void await_image_decode(std::uint64_t request, std::uint64_t handle,
                        ImageCompletion<DecodeResult> completion) {
  add_pending(&ImageState::decodes, request, {handle, std::move(completion)});
}
// Handle 0 is a filler: the answer is bytes, so complete() does not read the handle for this kind.
void await_image_encode(std::uint64_t request, ImageCompletion<EncodeResult> completion) {
  add_pending(&ImageState::encodes, request, {0, std::move(completion)});
}
void await_canvas_render(std::uint64_t request, std::uint64_t handle,
                         ImageCompletion<RenderResult> completion) {
  add_pending(&ImageState::renders, request, {handle, std::move(completion)});
}
void await_pdf_export(std::uint64_t request, ImageCompletion<ExportResult> completion) {
  add_pending(&ImageState::exports, request, {0, std::move(completion)});
}

void on_image_decoded(const TreeEvent::ImageDecoded& answer) {
  complete(&ImageState::decodes, answer.request, answer.result);
}
void on_image_encoded(const TreeEvent::ImageEncoded& answer) {
  complete(&ImageState::encodes, answer.request, answer.result);
}
void on_canvas_rendered(const TreeEvent::CanvasRendered& answer) {
  complete(&ImageState::renders, answer.request, answer.result);
}
void on_pdf_exported(const TreeEvent::PdfExported& answer) {
  complete(&ImageState::exports, answer.request, answer.result);
}

void queue_image_release(std::uint64_t handle) {
  image_state().borrow_mut()->releases.push_back(handle);
}

std::vector<std::uint64_t> queued_image_releases() { return image_state().borrow()->releases; }

void apply_image_releases() {
  TreeState& state = tree_state();
  // Taking the list empties the record, so a handle queued while a release runs goes to a fresh
  // list instead of changing the one being walked.
  std::vector<std::uint64_t> handles = std::exchange(image_state().borrow_mut()->releases, {});
  std::vector<std::uint64_t> waiting;
  for (std::uint64_t handle : handles) {
    // The tree is borrowed anew for each handle and let go in between.
    auto slot = state.tree.try_borrow_mut();
    if (slot && **slot) {
      (**slot)->backend().release_image_entry(handle);
    } else {
      waiting.push_back(handle);
    }
  }
  if (waiting.empty()) return;
  // Handles queued while these were released come after them.
  auto images = image_state().borrow_mut();
  // With 4 and 5 still waiting and 6 queued meanwhile, the list becomes 4, 5, 6.
  waiting.insert(waiting.end(), images->releases.begin(), images->releases.end());
  images->releases = std::move(waiting);
}

}  // namespace qor_core
