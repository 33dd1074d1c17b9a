/*
 * Reads dropped data piece by piece without blocking and hands the result to the drop target. A
 * shared receipt carries the state: the source answers with a stream, each chunk is appended and
 * asks for the next, and an empty chunk leads to delivery. Pending reads own the receipt, while
 * the time-out and the target's destroy handler hold it weakly. Whichever path calls finish first
 * settles the drop, and callbacks arriving later see the finished flag and return.
 */
#include "transfer/drop_receive.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "qor/panic.hpp"
#include "transfer/drop_target.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GOwned;
using qor_core::GRef;

// One drop being read. Every pending read holds it; the time-out only watches it. Whatever
// ends it last finishes the drop, with no action, if nothing did before.
struct DropReceipt {
  std::unique_ptr<DropReadSource> source;
  DropTargetSpec description;
  DropOffer offer;
  GRef<GCancellable> cancellable;
  GRef<GInputStream> stream;
  std::string mime_type;
  std::vector<std::uint8_t> buffer;
  std::size_t max_bytes = kMaxTransferPayload;
  guint timer = 0;
  qor_core::GWeak<GtkWidget> target;  // the widget dropped on; its end ends the drop
  gulong target_watch = 0;
  bool finished = false;

  DropReceipt(std::unique_ptr<DropReadSource> from, DropTargetSpec target, DropOffer at)
      : source(std::move(from)),
        description(std::move(target)),
        offer(std::move(at)),
        cancellable(GRef<GCancellable>::adopt(g_cancellable_new())) {}
  // Does nothing after an earlier finish; otherwise the source is still told, so a drop whose
  // callbacks were all let go does not stay open.
  ~DropReceipt() { finish(DropAction::None); }
  DropReceipt(const DropReceipt&) = delete;
  DropReceipt& operator=(const DropReceipt&) = delete;

  void stop_timer() noexcept {
    // The id is cleared as it is removed, so a second call cannot remove a source that is already
    // gone.
    if (timer != 0) g_source_remove(std::exchange(timer, 0));
  }

  void stop_watching_target() noexcept {
    const gulong watch = std::exchange(target_watch, 0);
    if (watch == 0) return;
    // If the widget no longer exists, its handler went with it and there is nothing to disconnect.
    if (const GRef<GtkWidget> widget = target.lock())
      g_signal_handler_disconnect(widget.get(), watch);
  }

  // The first call tells the other side; later ones do nothing. Pending reads are cancelled and
  // the bytes read so far released.
  void finish(DropAction action) noexcept {
    if (finished) return;
    // Set before the steps below, so a call that comes back here while they run returns at once.
    finished = true;
    stop_timer();
    stop_watching_target();
    g_cancellable_cancel(cancellable.get());
    // Swapping with an empty vector frees the storage; clear() would keep the capacity for as long
    // as a pending read holds the receipt.
    std::vector<std::uint8_t>().swap(buffer);
    source->finish(action);
  }
};

using Receipt = std::shared_ptr<DropReceipt>;

void read_next_chunk(const Receipt& receipt);

// Room for `more` bytes, never holding more than `limit`: doubling stops at the limit, so the
// buffer's capacity stays within it.
void grow_for(std::vector<std::uint8_t>& buffer, std::size_t more, std::size_t limit) {
  // The caller has already checked that the new bytes fit within the limit. With limit 100, size
  // 60, capacity 64 and 30 more bytes, 90 are needed, doubling would give 128, and 100 are
  // reserved.
  const std::size_t needed = buffer.size() + more;
  if (needed <= buffer.capacity()) return;
  buffer.reserve(std::min(std::max(needed, buffer.capacity() * 2), limit));
}

void deliver(const Receipt& receipt) {
  DropReceipt& r = *receipt;
  // Reading is over, so the time-out must not end the drop while the target handles it.
  r.stop_timer();
  std::vector<TransferItem> items;
  if (r.mime_type == kTransferMimeType) {
    std::optional<std::vector<TransferItem>> decoded = decode_transfer_payload(r.buffer);
    // The encoded bytes are freed before delivery, so they are not held next to the decoded items.
    std::vector<std::uint8_t>().swap(r.buffer);
    if (!decoded) return r.finish(DropAction::None);
    items = std::move(*decoded);
  } else {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(r.buffer));
    items.push_back(TransferItem{TransferRepresentation{r.mime_type, std::move(bytes)}});
  }
  const DropAction action = deliver_drop(r.description, r.offer, std::move(items));
  // If the target widget was destroyed during delivery, the drop is already finished and this call
  // changes nothing.
  r.finish(action);
}

void on_chunk(GObject* object, GAsyncResult* result, gpointer data) noexcept {
  // Takes back the share that read_next_chunk allocated, so every return below drops this read's
  // hold on the receipt.
  const std::unique_ptr<Receipt> held(static_cast<Receipt*>(data));
  qor::ffi_guard([&] {
    const Receipt& receipt = *held;
    GOwned<GError> error;
    // The read has to be completed even when the drop is already finished, so that its result or
    // error is collected and freed.
    GOwned<GBytes> chunk(
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(object), result, out_param(error)));
    if (receipt->finished) return;
    // Null means that the read failed or was cancelled; a partial payload is not delivered.
    if (chunk == nullptr) return receipt->finish(DropAction::None);
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
    // A chunk of zero bytes is the end of the stream.
    if (size == 0) return deliver(receipt);
    std::vector<std::uint8_t>& buffer = receipt->buffer;
    // The buffer never exceeds max_bytes, so the subtraction cannot wrap, while adding the sizes
    // could. With a limit of 100 and 60 bytes held, a chunk of 40 fits and one of 41 ends the
    // drop.
    if (size > receipt->max_bytes - buffer.size()) return receipt->finish(DropAction::None);
    grow_for(buffer, size, receipt->max_bytes);
    buffer.insert(buffer.end(), bytes, bytes + size);
    chunk.reset();
    read_next_chunk(receipt);
  });
}

// The allocated share keeps the receipt alive during the read, and on_chunk deletes it. The next
// read starts only from on_chunk, so one read is pending at a time and the bytes arrive in order.
void read_next_chunk(const Receipt& receipt) {
  g_input_stream_read_bytes_async(receipt->stream.get(), kDropReadChunk, G_PRIORITY_DEFAULT,
                                  receipt->cancellable.get(), &on_chunk, new Receipt(receipt));
}

void on_stream(const Receipt& receipt, GRef<GInputStream> stream, std::string mime_type) {
  // The stream may come after the time-out or the end of the target widget.
  if (receipt->finished) return;
  if (!stream) return receipt->finish(DropAction::None);
  receipt->stream = std::move(stream);
  receipt->mime_type = std::move(mime_type);
  read_next_chunk(receipt);
}

gboolean on_timeout(gpointer data) noexcept {
  return qor::ffi_guard(G_SOURCE_REMOVE, [data] {
    if (const Receipt receipt = static_cast<std::weak_ptr<DropReceipt>*>(data)->lock()) {
      receipt->timer = 0;  // this source goes when the call returns
      receipt->finish(DropAction::None);
    }
    return G_SOURCE_REMOVE;
  });
}

// GLib calls this when the timer source is destroyed, whether it fired or was removed, so the weak
// pointer is freed in both cases.
void forget_watch(gpointer data) noexcept { delete static_cast<std::weak_ptr<DropReceipt>*>(data); }

guint timeout_ms(std::chrono::milliseconds timeout) {
  // A negative time-out becomes 0 and fires as soon as the main loop gets to it; one too long for
  // guint is held at the largest value.
  const auto count = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
  return static_cast<guint>(
      std::min<std::chrono::milliseconds::rep>(count, std::numeric_limits<guint>::max()));
}

// The target widget's end finishes the drop: its handlers must not hear of it any more.
void watch_target(const Receipt& receipt, GtkWidget* target) {
  // Without a target widget the drop is read all the same, just not watched.
  if (target == nullptr) return;
  receipt->target.set(target);
  receipt->target_watch = qor_core::connect(
      target, "destroy", [weak = std::weak_ptr<DropReceipt>(receipt)](GtkWidget*) {
        if (const Receipt held = weak.lock()) {
          held->target_watch = 0;  // goes with the widget
          held->finish(DropAction::None);
        }
      });
}

}  // namespace

void receive_drop(std::unique_ptr<DropReadSource> source, DropTargetSpec description,
                  DropOffer offer, GtkWidget* target, DropReadLimits limits) {
  // The program's own transfer type comes first, followed by the target's types in their order.
  // The list has to be built before the description is moved into the receipt.
  std::vector<std::string> wanted{std::string(kTransferMimeType)};
  wanted.insert(wanted.end(), description.mime_types.begin(), description.mime_types.end());
  const auto receipt =
      std::make_shared<DropReceipt>(std::move(source), std::move(description), std::move(offer));
  // The caller's limit can only lower the cap, not raise it.
  receipt->max_bytes = std::min(limits.max_bytes, kMaxTransferPayload);
  // The timer covers the whole read and is not restarted by chunks, so a slow but steady source is
  // also cut off.
  receipt->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, timeout_ms(limits.timeout), &on_timeout,
                                      new std::weak_ptr<DropReceipt>(receipt), &forget_watch);
  watch_target(receipt, target);
  // Started last, so the limit, the timer and the watch are in place even if the source answers at
  // once. The callback's copy keeps the receipt alive after this function returns.
  receipt->source->read(wanted, receipt->cancellable.get(),
                        [receipt](GRef<GInputStream> stream, std::string mime_type) {
                          on_stream(receipt, std::move(stream), std::move(mime_type));
                        });
}

}  // namespace qor_toolkit_gtk
