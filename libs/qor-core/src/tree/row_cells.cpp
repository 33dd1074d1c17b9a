// Row cells shared by lists and tree views: the view's widget and new cell nodes.
#include <utility>

#include "qor_reactive/owner.hpp"
#include "tree/row_cells.hpp"

namespace qor_core {

GRef<GObject> held_view_widget(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget : GRef<GObject>{};
}

NodeId new_cell_node(TreeData& data, GObject* widget, SharedLayout layout) {
  Node node;
  node.kind = kListCellKind;
  node.native = NativeKind::ListCell;
  node.layout = std::move(layout);
  node.relayout_boundary = true;
  node.owner = qor_reactive::create_child_owner();
  NodeId key = data.nodes.insert(std::move(node));
  data.live(key).widget = data.backend->retain_widget(widget);
  return key;
}

}  // namespace qor_core
