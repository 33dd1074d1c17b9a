/*
 * Turns a node's items into the content GTK offers during a drag. When a drag is prepared, the
 * payload provider is asked for the items at the pointer; they are encoded together as one
 * payload, the first item's representations are added under their own MIME types, and a union
 * joins the parts. If the items are missing or cannot be encoded, the result is empty and
 * "prepare" answers null, so no drag starts.
 */
#include "transfer/drag_source.hpp"

#include <memory>
#include <vector>

#include "qor/num.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// Bytes GLib reads in place; the vector goes when the last reader lets go.
GBytes* bytes_taking(std::vector<std::uint8_t> data) {
  // The vector moves to the heap so that its storage stays put while GLib reads it; the free
  // function deletes the vector, not the bare data pointer.
  auto* held = new std::vector<std::uint8_t>(std::move(data));
  return g_bytes_new_with_free_func(
      held->data(), held->size(),
      [](gpointer vector) noexcept { delete static_cast<std::vector<std::uint8_t>*>(vector); },
      held);
}

GRef<GdkContentProvider> provider_for(const std::string& mime_type, GBytes* bytes) {
  return GRef<GdkContentProvider>::adopt(
      gdk_content_provider_new_for_bytes(mime_type.c_str(), bytes));
}

}  // namespace

std::int32_t hot_spot_pixel(double position) noexcept {
  // For example, 12.9 gives 12 and 1e12 gives 2147483647.
  return qor::sat_cast<std::int32_t>(position);
}

GRef<GdkContentProvider> transfer_content_provider(GtkDragSource* source, double x, double y,
                                                   const DragPayloadProvider& provider) {
  if (!provider) return {};
  std::optional<std::vector<TransferItem>> items = (*provider)(x, y);
  if (!items) return {};
  std::optional<std::vector<std::uint8_t>> payload = encode_transfer_payload(*items);
  if (!payload) return {};

  std::vector<GRef<GdkContentProvider>> parts;
  {
    // The content provider holds its own reference to the bytes, so this one can go at the end of
    // the block.
    qor_core::GOwned<GBytes> bytes(bytes_taking(std::move(*payload)));
    parts.push_back(provider_for(std::string(kTransferMimeType), bytes.get()));
  }
  // Other programs see the first item only.
  for (const TransferRepresentation& representation : items->front()) {
    const std::vector<std::uint8_t> empty;
    // A representation without data is still announced under its MIME type, with zero bytes.
    const std::vector<std::uint8_t>& data = representation.data ? *representation.data : empty;
    // g_bytes_new copies the data, which is why the items can be released after the loop.
    qor_core::GOwned<GBytes> bytes(g_bytes_new(data.data(), data.size()));
    parts.push_back(provider_for(representation.mime_type, bytes.get()));
  }
  items.reset();

  if (GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(source))) {
    const auto icon = GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
    gtk_drag_source_set_icon(source, icon.get(), hot_spot_pixel(x), hot_spot_pixel(y));
  }
  // The union takes the parts' references; the array itself is copied.
  std::vector<GdkContentProvider*> taken;
  taken.reserve(parts.size());
  // release() gives up ownership without dropping the reference, so each part is released once, by
  // the union.
  for (GRef<GdkContentProvider>& part : parts) taken.push_back(part.release());
  return GRef<GdkContentProvider>::adopt(
      gdk_content_provider_new_union(taken.data(), taken.size()));
}

void install_drag_source_controller(GtkWidget* widget, DragPayloadProvider provider) {
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  qor_core::connect(source, "prepare", static_cast<GdkContentProvider*>(nullptr),
                    [provider = std::move(provider)](GtkDragSource* drag, double x,
                                                     double y) -> GdkContentProvider* {
                      // GTK takes the reference "prepare" answers.
                      return transfer_content_provider(drag, x, y, provider).release();
                    });
  // The widget takes over the controller, so it is not unreferenced here.
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));
}

}  // namespace qor_toolkit_gtk
