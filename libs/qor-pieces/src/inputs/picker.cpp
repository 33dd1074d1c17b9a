/*
 * Holds the picker's node work: creating the node, sending it updates and passing the user's
 * choice on. Selections travel both ways as positions: `send_picker_selection` sends one to the
 * node, and the handler gives the reported one to `choose`.
 */
#include "qor_pieces/inputs/picker.hpp"

#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_node_props.hpp"

namespace qor_pieces::detail {

void send_picker_patch(qor_core::NodeId node, qor_core::PickerUpdate patch, bool relayout) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(node, patch, relayout);
  });
}

void send_picker_selection(qor_core::NodeId node, std::uint64_t position, PickerStyle style) {
  // A new selection asks for relayout just for the drop-down style; for others the update goes out
  // without it.
  send_picker_patch(node, {qor_core::PickerUpdate::Selected{position}},
                    style == PickerStyle::DropDown);
}

qor_core::NodeId add_picker_node(qor_core::NodeId parent, qor_core::PickerProps props) {
  return qor_core::add_native_node(parent, "qor.picker", props, {});
}

void add_picker_handler(qor_core::NodeId node, qor::UniqueFunction<void(std::uint64_t)> choose) {
  qor_core::add_node_handler(
      node, [choose = std::move(choose)](const qor_core::TreeEvent& event) mutable {
        // Events of other kinds are ignored. The index is passed on unchecked, so `choose` must
        // cope with its range.
        if (const auto* selected = std::get_if<qor_core::TreeEvent::Selected>(&event.payload)) {
          choose(selected->index);
        }
      });
}

}  // namespace qor_pieces::detail
