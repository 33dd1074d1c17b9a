#pragma once
// Images and captures: window captures, the capture insets and image decoding.

#include <array>
#include <cstdint>
#include <optional>

#include "qor/expected.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeCaptures : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  qor::Expected<CaptureValue> request_capture(std::optional<NodeId> window_root,
                                              std::uint32_t capture);
  std::optional<std::array<double, 4>> capture_insets();
  // Hands the bytes to the backend, which decodes them off the main thread within its caps and
  // answers with an ImageDecoded event to the window root (at once when it refuses them).
  void decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes);
  qor::Expected<Bytes> capture_window(NodeId node);
};

}  // namespace qor_core
