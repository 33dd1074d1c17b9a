// Accessibility and focus: a node's accessible record, keyboard focus on the native view a chain
// of wrapper nodes stands for, the focus flags along that chain, and the selection, text and value
// assistive technologies read.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qor/log.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_state.hpp"
#include "tree/selection_snapshot.hpp"
#include "tree/tree_data.hpp"
#include "tree/wrapper_chain.hpp"

namespace qor_core {
namespace {

// Keeps the accessible state of nodes in step with their native widgets. Calls that must reach a
// widget first search down from the given node for the native view it stands for, then pass that
// widget to the backend together with the bits of the node asked about. The selection, text, value
// and focus setters only write node records, and set_focused also updates the focused node in the
// shared tree state. Calls on a node that is gone leave its record alone and do not fail.
constexpr std::string_view kAccessibilityLog = "qor_core::tree";

}  // namespace

void TreeAccessibility::set_accessibility(NodeId node, const AccessibilityInfo& partial) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  merge_accessibility(n->accessibility, partial);
  // A canvas takes its text from the merged record, not from the partial one: the value text wins,
  // the label is the second choice, and with neither the old text stays.
  if (n->native == NativeKind::Canvas) {
    if (n->accessibility.value_text) {
      n->text = *n->accessibility.value_text;
    } else if (n->accessibility.label) {
      n->text = *n->accessibility.label;
    }
  }
  data_->apply_accessibility(node);
}

void TreeAccessibility::focus(NodeId node, bool take) {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) return;
  // The copied reference keeps the widget alive through the backend call, even if the node's
  // record changes meanwhile.
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_focus(widget.get(), node.bits(), take);
}

void TreeAccessibility::set_focusable(NodeId node, bool focusable) {
  const NativeSearch search = data_->search_native_view(node);
  // A stale key is passed over silently, while a live chain without a native view is logged, since
  // that piece will be missing from the focus order.
  if (search.outcome == NativeSearch::Stale) return;
  if (search.outcome == NativeSearch::Missing) {
    qor::log(qor::Level::Warn, kAccessibilityLog,
             "set_focusable found no native view under the target node — the piece will not "
             "join the focus order");
    return;
  }
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_focusable(widget.get(), node.bits(), focusable);
}

void TreeAccessibility::set_focused(NodeId node, bool focused) {
  TreeData& data = *data_;
  if (Node* n = data.node(node)) n->focused = focused;
  // The visitor accepts no ancestor; it is there to set the flag on the ones it is offered.
  find_wrapper_ancestor(data, node, [&](NodeId ancestor) {
    data.live(ancestor).focused = focused;
    return false;
  });
  // Down to the native view the node stands for.
  NodeId at = node;
  // The step limit bounds the walk. A widget on the starting node does not end it, but the first
  // one below does.
  for (std::size_t step = 0; step < kMaxChain; ++step) {
    Node* current = data.node(at);
    if (current == nullptr) break;
    if (current->widget && at != node) {
      current->focused = focused;
      break;
    }
    if (current->children.size() != 1) break;
    NodeId child = current->children.front();
    Node* below = data.node(child);
    if (below == nullptr) break;
    below->focused = focused;
    at = child;
  }
  // Only the recorded node can clear the record. If B gains focus before A reports its loss, the
  // record stays at B.
  NodeId& focused_node = tree_state().focused_node;
  if (focused) {
    focused_node = node;
  } else if (focused_node == node) {
    focused_node = NodeId{};
  }
}

void TreeAccessibility::set_selected(NodeId node, bool has_index, std::int64_t index) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  // An index of 2 is stored as 2 and gives the value 2.0; without an index all ones are stored and
  // the value is -1.0.
  n->selected = has_index ? static_cast<std::uint64_t>(index) : kNoSelection;
  n->value = signed_value(n->selected);
  // Must follow the new selection, which it reads. With options "a" and "b" and nothing selected,
  // the text becomes "a".
  if (n->native == NativeKind::Picker) recompute_picker_text(*n);
}

void TreeAccessibility::set_text_and_value(NodeId node, std::string text, double value) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  n->value = value;
  n->text = std::move(text);
}

std::optional<AccessibilityInfo> TreeAccessibility::accessibility(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->accessibility;
}

}  // namespace qor_core
