#include <memory>
#include <utility>

#include "layout/window_layouts.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_core {
namespace {

constexpr LayoutHints kFill{.fill_width = true, .fill_height = true};
constexpr Color kScrim{0.0, 0.0, 0.0, 0.32};

// A native container under the current owner, appended to `parent`, each step ending with
// the pending tree work as node creation by pieces does.
NodeId add_container(NodeId parent, ContainerProps props, SharedLayout layout, bool boundary) {
  const qor_reactive::OwnerKey owner = qor_reactive::current_owner();
  const NodeId node = with_tree([&](Tree& tree) {
    return TreeStructure(tree).create_node("qor.container", props, std::move(layout), kFill, true,
                                           boundary, owner);
  });
  with_tree([&](Tree& tree) { TreeStructure(tree).append_child(parent, node); });
  return node;
}

}  // namespace

NodeId build_modal_layer(NodeId parent, bool large, qor::UniqueFunction<void(NodeId)> content) {
  const NodeId layer = add_container(parent, {}, std::make_shared<SheetLayout>(large), true);
  add_container(layer, {kScrim}, std::make_shared<ProposalLayout>(), false);
  const NodeId sheet = add_container(layer, {}, std::make_shared<ProposalLayout>(), true);
  content(sheet);
  content.reset();
  return layer;
}

}  // namespace qor_core
