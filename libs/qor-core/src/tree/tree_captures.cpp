// Images and captures: window captures, the capture insets, and image decoding and encoding by
// the backend.
#include <utility>

#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_structure.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

// Routes window captures and image work to the backend, after turning a node into the widget to
// capture. The main window is recognised by its root and needs no widget, while another root must
// be a live node with a widget or the call fails with an error. Image requests pass straight
// through under the numbers the caller chose.
qor::Expected<CaptureValue> TreeCaptures::request_capture(std::optional<NodeId> window_root,
                                                          std::uint32_t capture) {
  GRef<GObject> widget;
  // The main root and an absent root both leave the widget null, which is how the backend is asked
  // for the main window.
  if (window_root && *window_root != TreeStructure(*data_).root()) {
    const Node* n = data_->node(*window_root);
    if (n == nullptr || !n->widget) return qor::Expected<CaptureValue>::failure("window is gone");
    widget = n->widget;
  }
  return data_->backend->request_capture(widget.get(), capture);
}

// There are no insets to report here, so callers get the empty answer whatever the window.
std::optional<std::array<double, 4>> TreeCaptures::capture_insets() { return std::nullopt; }

void TreeCaptures::decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes) {
  data_->backend->decode_image(request, handle, std::move(bytes));
}

void TreeCaptures::encode_image(std::uint64_t request, const ImageEncodeRequest& image) {
  data_->backend->encode_image(request, image);
}

std::optional<ImageInfo> TreeCaptures::image_info(std::uint64_t handle) {
  return data_->backend->with_state(handle);
}

// Automation asks for captures: with no window listed the answer is an error, not a panic.
qor::Expected<Bytes> TreeCaptures::capture_window(NodeId node) {
  TreeData& data = *data_;
  // The emptiness test must come first, because front() on an empty vector is undefined.
  if (!data.windows.empty() && data.windows.front().root == node) {
    return data.backend->capture_window();
  }
  if (const Node* n = data.node(node); n != nullptr && n->widget) {
    // Holds its own reference, so the widget outlives the call even if the node is removed during
    // it.
    const GRef<GObject> widget = n->widget;
    return data.backend->capture_dialog(widget.get());
  }
  return qor::Expected<Bytes>::failure("window is gone");
}

qor::Expected<Bytes> TreeCaptures::capture_widget_window() {
  return data_->backend->capture_widget_window();
}

}  // namespace qor_core
