#pragma once
// Reading one accepted drop on the main loop: the drop's data is read as a stream in chunks
// under a time-out and a size limit, decoded, and handed to the target's on_drop; the drop is
// then finished exactly once, with the performed action or with none after any failure.
//
// The drop itself is reached through DropReadSource, so the reading can be driven by streams
// other than a GDK drop's (which cannot be made outside GDK).

#include <gtk/gtk.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/drag_and_drop.hpp"

namespace qor_toolkit_gtk {

// How long reading a drop may take, from the read request to the end of the stream.
inline constexpr std::chrono::milliseconds kDropReadTimeout = std::chrono::seconds(30);
// The size of one stream read; a drop holds at most kMaxTransferPayload bytes.
inline constexpr std::size_t kDropReadChunk = 65536;

// How long reading one drop may take, and how many bytes it may hold.
struct DropReadLimits {
  std::chrono::milliseconds timeout = kDropReadTimeout;
  std::size_t max_bytes = kMaxTransferPayload;
};

// The side of a drop that gives the data and is told the outcome.
class DropReadSource {
 public:
  // The stream and the MIME type the other side chose, or no stream when the read failed.
  using ReadDone = qor::UniqueFunction<void(qor_core::GRef<GInputStream>, std::string)>;

  virtual ~DropReadSource() = default;
  // Asks for the data in one of `mime_types` (preferred first). `done` runs once, later, on the
  // main loop, also when `cancellable` is cancelled.
  virtual void read(const std::vector<std::string>& mime_types, GCancellable* cancellable,
                    ReadDone done) = 0;
  // Tells the other side the action performed; called once.
  virtual void finish(DropAction action) = 0;
};

// The drop's reading side over a GDK drop.
std::unique_ptr<DropReadSource> gdk_drop_read_source(GdkDrop* drop);

// Starts reading the drop and returns at once. Asks for the transfer type first, then the
// description's types. A stream that does not end within the limits' time-out is cancelled and
// the drop finished with no action; so is one that grows past their bytes (at most
// kMaxTransferPayload), fails, or (in the transfer type) does not decode. When the `target`
// widget (if any) is destroyed before the drop is delivered, the read is cancelled and the drop
// finished with no action at once.
void receive_drop(std::unique_ptr<DropReadSource> source, DropTargetSpec description,
                  DropOffer offer, GtkWidget* target, DropReadLimits limits = {});

}  // namespace qor_toolkit_gtk
