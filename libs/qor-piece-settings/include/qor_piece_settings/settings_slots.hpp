#pragma once
// Slots: empty "qor-piece-settings.slot" nodes through which the settings move a control or a
// page's content into a place of their choice, and the records that describe them. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "qor/function.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"

namespace qor_piece_settings {

inline constexpr std::string_view kSlotKind = "qor-piece-settings.slot";
// Sent to a panel node, with a slot key in decimal, when a slot host got a new width.
inline constexpr std::string_view kFillEvent = "qor-piece-settings:fill";

enum class SlotMode : std::uint8_t {
  Control = 0,  // measured at its natural size
  Fill = 1,     // measured at the width it was assigned
  Anchor = 2,   // no piece: an element id and a handler; hidden
};

// One slot, shared by its node's layout and whoever assigns its width.
struct SlotState {
  std::uint64_t key = 0;
  std::optional<double> assigned_width;
  std::optional<qor_core::NodeId> node;  // set when the slot node is built
  SlotMode mode = SlotMode::Control;
};
using SharedSlot = std::shared_ptr<SlotState>;

struct SlotRequest {
  std::optional<qor_core::ElementId> element_id;
  SharedSlot slot;
  qor_core::AnyPiece piece;
  qor::SharedFn<void()> on_tap;  // runs for a tap on the slot node
};

struct SlotProps {
  std::uint64_t key = 0;
  SlotMode mode = SlotMode::Control;
  friend bool operator==(const SlotProps&, const SlotProps&) = default;
};

// Builds the slot node under `parent` (recording it in the slot), its piece under it, and answers
// the node.
qor_core::NodeId slot_build(SlotRequest request, qor_core::NodeId parent);

}  // namespace qor_piece_settings
