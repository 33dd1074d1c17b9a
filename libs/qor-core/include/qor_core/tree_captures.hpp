#pragma once
// Images and captures: window captures, the capture insets, image decoding and encoding.

#include <array>
#include <cstdint>
#include <optional>

#include "qor/expected.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/images.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeCaptures : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  qor::Expected<CaptureValue> request_capture(std::optional<NodeId> window_root,
                                              std::uint32_t capture);
  // Always none: the window capture (capture_window) holds the window content alone, with no
  // frame or bar of the platform's around it to inset.
  std::optional<std::array<double, 4>> capture_insets();
  // Hands the bytes to the backend, which decodes them off the main thread within its caps and
  // answers with an ImageDecoded event to the window root (at once when it refuses them).
  void decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes);
  // Encodes the image under the request's handle; answered with an ImageEncoded event to the
  // window root (at once when there is no such image or the format cannot be written).
  void encode_image(std::uint64_t request, const ImageEncodeRequest& image);
  // What a decode or canvas render registered under `handle`; none for no such image.
  std::optional<ImageInfo> image_info(std::uint64_t handle);
  qor::Expected<Bytes> capture_window(NodeId node);
  // PNG bytes of the whole native window of the main content, the frame drawn around it
  // included; "no window" without main content, "no window root" while it is in no window.
  qor::Expected<Bytes> capture_widget_window();
};

}  // namespace qor_core
