#pragma once
// What a node hands the tree to become a drag source or a drop target: the payload provider of a
// drag, and the description of a drop target with its two callbacks (Tree::install_drag_source,
// Tree::install_drop_target). Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/transfer_item.hpp"

namespace qor_core {

// The drag actions as the callbacks see them. Drop targets offer copy only.
enum class DropAction : std::uint8_t { None = 0, Copy = 1, Move = 2 };

// Called with the pointer position (widget coordinates) where a drag starts; nothing, or items
// that cannot be encoded, start no drag.
using DragPayloadProvider =
    qor::SharedFn<std::optional<std::vector<TransferItem>>(double x, double y)>;

// A drag over a drop target, as "drag-enter", "drag-motion" and "drop" see it.
struct DropOffer {
  std::vector<std::string> mime_types;  // as the platform lists them
  std::vector<DropAction> actions;      // [Copy] when the drop allows copying, else empty
  double x = 0;
  double y = 0;
  bool is_local = false;  // the drag started in this program
  friend bool operator==(const DropOffer&, const DropOffer&) = default;
};

// A finished read, handed to the target's on_drop.
struct DropEvent {
  std::vector<TransferItem> items;
  double x = 0;
  double y = 0;
  bool is_local = false;
  DropAction action = DropAction::None;
};

struct DropTargetSpec {
  // Accepted besides the program's own transfer type, in order of preference.
  std::vector<std::string> mime_types;
  // The action for an offer; anything but one of the offer's actions refuses it.
  qor::SharedFn<DropAction(const DropOffer&)> accept;
  // Receives the dropped items; answers the action it performed.
  qor::SharedFn<DropAction(const DropEvent&)> on_drop;
};

}  // namespace qor_core
