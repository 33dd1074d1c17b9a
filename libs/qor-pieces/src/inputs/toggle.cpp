/*
 * Builds a native switch that shows a boolean value and writes the user's flips back to it. The
 * starting state travels with the node's props; later changes of the value and of the enabled
 * source arrive as separate updates, and a Toggled event calls the value's setter.
 */
#include "qor_pieces/inputs/toggle.hpp"

#include <utility>

#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/inputs/input_effects.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {

using qor_core::NodeId;
using qor_core::ToggleUpdate;

NodeId Toggle::build(NodeId parent) && {
  qor_core::ToggleProps props;
  props.on = (*value_.get_untracked)();
  props.enabled = enabled_.read_untracked();
  const NodeId node = qor_core::add_native_node(parent, "qor.toggle", props, {});

  // Seeded with the state the props already carried. The getter is called inside the effect, so
  // this read is the one that follows the value, unlike the untracked read made for the props.
  qor_reactive::Effect::sync_from(
      props.on, [get = value_.get] { return (*get)(); },
      [node](bool on) {
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(node, ToggleUpdate{ToggleUpdate::On{on}},
                                                     false);
        });
      });
  follow_enabled(enabled_, [node](bool enabled) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(node, ToggleUpdate{ToggleUpdate::Enabled{enabled}},
                                                 false);
    });
  });
  // Holds a copy of the setter alone; events of other kinds pass without effect.
  qor_core::add_node_handler(node, [set = value_.set](const qor_core::TreeEvent& event) {
    if (const auto* toggled = std::get_if<qor_core::TreeEvent::Toggled>(&event.payload)) {
      (*set)(toggled->on);
    }
  });
  return node;
}

}  // namespace qor_pieces
