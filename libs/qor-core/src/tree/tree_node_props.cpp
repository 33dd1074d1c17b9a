// What a node's native view shows: the value snapshot written by props updates, canvas items,
// transitions, opacity, the cursor and the window's drag region; scrolling to an edge, an offset
// or a node; and the two operations that may rebuild a widget as another native class.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "qor/log.hpp"
#include "qor/overloaded.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "tree/selection_snapshot.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

// Every entry here goes from a node id to the node's stored state and then to the backend call
// that changes the real widget. Lookups come first and a missing node is a quiet no-op or a false
// answer. Most backend calls run on a local reference to the widget, so it outlives the call
// whatever happens to the node. Props updates write the snapshot before the widget, while opacity,
// canvas items and the cursor are passed on without being stored. Transitions are stored on nodes
// and counted in the tree data, and later backend calls look them up there.
constexpr std::string_view kPropsLog = "qor_core::tree";

// Puts the widget `rebuild` made of the node's widget (another native class) in its place, and
// says, with `lost_tweak`, when a tweak made to the old widget goes with it. Answers the node,
// or nothing when nothing was rebuilt or the node went meanwhile.
template <class Rebuild>
Node* take_rebuilt_widget(TreeData& data, NodeId node, Rebuild rebuild,
                          std::string_view lost_tweak) {
  // A node without a widget, such as a pure layout node, has nothing to rebuild and ends here.
  const Node* n = data.node(node);
  if (n == nullptr || !n->widget) return nullptr;
  std::optional<GRef<GObject>> replacement;
  {
    // Holds the old widget alive for the whole of `rebuild`; the scope ends before the node is
    // changed, so this reference does not linger past the swap.
    const GRef<GObject> widget = n->widget;
    replacement = rebuild(widget.get());
  }
  if (!replacement) return nullptr;
  // The node is looked up a second time because the backend call may have changed the tree, which
  // would leave the pointer `n` stale.
  Node* live = data.node(node);
  if (live == nullptr) return nullptr;
  // The flag stays set after the warning, so a second rebuild of the same node warns again.
  if (live->tweaked) qor::log(qor::Level::Warn, kPropsLog, "{}", lost_tweak);
  // The move drops the node's own reference to the old widget.
  live->widget = std::move(*replacement);
  return live;
}

using qor::Overloaded;

// Copies what the tree knows of `update` into the snapshot; other records leave it as it is.
void apply_to_snapshot(Node& n, qor::AnyRef update) {
  // Catches the alternatives the snapshot has no field for; an exact lambda wins over this generic
  // one. Visits that leave it out, such as those for toggles and sliders, must name each
  // alternative, so a new one there stops the build until it is handled.
  auto ignore = [](const auto&) {};
  if (const auto* label = update.get_if<LabelUpdate>()) {
    // Only the plain text is kept from either form; the runs reach the widget through the backend
    // and are not stored.
    std::visit(Overloaded{[&](const LabelUpdate::Text& c) { n.text = c.text; },
                          [&](const LabelUpdate::TextAndRuns& c) { n.text = c.text; }, ignore},
               label->change);
  } else if (const auto* button = update.get_if<ButtonUpdate>()) {
    std::visit(Overloaded{[&](const ButtonUpdate::Title& c) { n.text = c.text; },
                          [&](const ButtonUpdate::Content& c) { n.text = c.text; },
                          [&](const ButtonUpdate::Enabled& c) { n.enabled = c.enabled; },
                          [&](const ButtonUpdate::On& c) { n.on = c.on; }, ignore},
               button->change);
  } else if (const auto* toggle = update.get_if<ToggleUpdate>()) {
    std::visit(Overloaded{[&](const ToggleUpdate::On& c) { n.on = c.on; },
                          [&](const ToggleUpdate::Enabled& c) { n.enabled = c.enabled; }},
               toggle->change);
  } else if (const auto* slider = update.get_if<SliderUpdate>()) {
    std::visit(Overloaded{[&](const SliderUpdate::Value& c) { n.value = c.value; },
                          [&](const SliderUpdate::Enabled& c) { n.enabled = c.enabled; }},
               slider->change);
  } else if (const auto* picker = update.get_if<PickerUpdate>()) {
    // The index is stored before the text is recomputed, because the text is derived from
    // `n.selected` and `n.options` together.
    std::visit(Overloaded{[&](const PickerUpdate::Selected& c) {
                            n.selected = c.index;
                            n.value = static_cast<double>(c.index);
                            recompute_picker_text(n);
                          },
                          [&](const PickerUpdate::Options& c) {
                            // The selection keeps its index when the options change, so the shown
                            // text must be derived again: the same index may now name another
                            // option, or none.
                            n.options = c.options;
                            recompute_picker_text(n);
                          },
                          [&](const PickerUpdate::Enabled&) {}},
               picker->change);
  } else if (const auto* area = update.get_if<TextAreaUpdate>()) {
    std::visit(Overloaded{[&](const TextAreaUpdate::Text& c) { n.text = c.text; }, ignore},
               area->change);
  } else if (const auto* progress = update.get_if<ProgressUpdate>()) {
    // For a progress node `on` means indeterminate. A switch to indeterminate gives on = true and
    // value 0; a fraction of 0.4 gives on = false and value 0.4, so a stale fraction never stays
    // beside the flag.
    std::visit(Overloaded{[&](const ProgressUpdate::Indeterminate&) {
                            n.on = true;
                            n.value = 0;
                          },
                          [&](const ProgressUpdate::Fraction& c) {
                            n.on = false;
                            n.value = c.fraction;
                          },
                          ignore},
               progress->change);
  } else if (const auto* field = update.get_if<TextFieldUpdate>()) {
    std::visit(
        Overloaded{[&](const TextFieldUpdate::Text& c) { n.text = c.text; },
                   [&](const TextFieldUpdate::Enabled& c) { n.enabled = c.enabled; }, ignore},
        field->change);
  } else if (const auto* menu = update.get_if<NavMenuUpdate>()) {
    // Other menu changes leave the snapshot alone. A selection without an index is stored as
    // `kNoSelection`, and `value` is derived from the stored index so that the two agree.
    if (const auto* select = std::get_if<NavMenuUpdate::Select>(&menu->change)) {
      n.selected = select->index.value_or(kNoSelection);
      n.value = signed_value(n.selected);
    }
  }
}

}  // namespace

// Answers whether a scroll was handed to the backend. An element target is found by its id and
// revealed in its own scroll ancestor, so `node` plays no part in that case; the other targets
// need `node` itself to be a scroll node with a widget.
bool TreeNodeProps::scroll_to(NodeId node, const ScrollTarget& target, bool animate) {
  if (const auto* element = std::get_if<ScrollTarget::Element>(&target.choice)) {
    const std::optional<NodeId> found = TreeElementIds(*data_).find_by_element_id(element->id);
    return found && scroll_reveal(*found, animate);
  }
  const Node* n = data_->node(node);
  if (n == nullptr || n->native != NativeKind::Scroll || !n->widget) return false;
  // Before the first layout there is no frame, so the viewport counts as zero; content that was
  // never measured counts as being as large as the viewport.
  const Size viewport = n->frame ? Size{n->frame->width, n->frame->height} : Size{};
  const Size content = n->content_size.value_or(viewport);
  // A target that matches none of the cases below keeps this one-unit square at the origin, which
  // scrolls to the start.
  Rect rect{0, 0, 1, 1};
  if (std::holds_alternative<ScrollTarget::Bottom>(target.choice)) {
    // Asks for the last unit of the content: a height of 900 gives y = 899 with height 1. The
    // clamp keeps empty content at 0 instead of -1.
    rect.y = std::max(content.height - 1, 0.0);
  } else if (std::holds_alternative<ScrollTarget::Trailing>(target.choice)) {
    rect.x = std::max(content.width - 1, 0.0);
  } else if (const auto* offset = std::get_if<ScrollTarget::Offset>(&target.choice)) {
    // A rectangle as large as the viewport puts its corner at the offset: offset (0, 300) in a 400
    // by 600 viewport asks for (0, 300, 400, 600). The offset is not clamped to the content here.
    rect = Rect{offset->x, offset->y, viewport.width, viewport.height};
  }
  const GRef<GObject> widget = n->widget;
  data_->backend->scroll_to(widget.get(), rect.x, rect.y, rect.width, rect.height,
                            animate && !qor_core::reduce_motion());
  return true;
}

// Climbs from the node to its nearest scroll ancestor, turning the node's frame into that
// ancestor's coordinates on the way. Answers false without a frame, a scroll ancestor or a widget
// on that ancestor.
bool TreeNodeProps::scroll_reveal(NodeId node, bool animate) {
  TreeData& data = *data_;
  const Node* n = data.node(node);
  if (n == nullptr || !n->frame) return false;
  // A copy, since the climb shifts it and the stored frame must stay as laid out.
  Rect rect = *n->frame;
  NodeId at = node;
  for (;;) {
    const Node* current = data.node(at);
    // A root has no parent or names itself as parent; without the second test the loop would not
    // end.
    if (current->parent == kNoParent || current->parent == at) return false;
    at = current->parent;
    const Node* ancestor = data.node(at);
    if (ancestor == nullptr) return false;
    // Tested before any offset is added, so the scroll view's own place in its parent does not
    // count. A node at y = 10 in a native row at y = 200 inside the scroll is revealed at y = 210.
    if (ancestor->native == NativeKind::Scroll) {
      if (!ancestor->widget) return false;
      const GRef<GObject> widget = ancestor->widget;
      data.backend->scroll_to(widget.get(), rect.x, rect.y, rect.width, rect.height,
                              animate && !qor_core::reduce_motion());
      return true;
    }
    // Frames are relative to the nearest native ancestor.
    if (ancestor->widget && ancestor->frame) {
      // A layout node without a widget is passed over: the frames below it are already relative to
      // the native view further up, and adding its frame would count that distance twice.
      rect.x += ancestor->frame->x;
      rect.y += ancestor->frame->y;
    }
  }
}

// The snapshot is written even when the node has no widget, so queries still see the new values.
void TreeNodeProps::update_props(NodeId node, qor::AnyRef update, bool relayout) {
  TreeData& data = *data_;
  Node* n = data.node(node);
  if (n == nullptr) return;
  apply_to_snapshot(*n, update);
  // No reference is taken for the call: the node holds the widget, and nothing can remove the
  // node while this call holds the tree (a backend reaching for it is refused).
  if (GObject* const widget = n->widget.get()) {
    // Kept in a local because the backend gets a pointer into it, which is good only until this
    // block ends; null means the change applies without a transition.
    const std::optional<Transition> transition = data.transition_for(node);
    data.backend->update_node_widgets(widget, n->native, n->kind, update,
                                      transition ? &*transition : nullptr);
  }
  if (relayout) data.mark_chain(node, *n);
}

// The items are not kept in the node, so a call before the widget exists has no effect. The size
// is that of the last layout, or zero before the first.
void TreeNodeProps::set_canvas_items(NodeId node, std::vector<CanvasItem> items) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const Size current = n->frame ? Size{n->frame->width, n->frame->height} : Size{};
  data_->backend->invalidate_canvas(widget.get(), items, current.width, current.height);
}

void TreeNodeProps::set_transition(NodeId node, std::optional<Transition> transition) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  // Read before the overwrite, since the count depends on the change from the old state to the
  // new.
  const bool had = n->transition.has_value();
  n->transition = transition;
  // Only going from none to some raises the count, and only some to none lowers it; replacing one
  // transition with another leaves it. The count must match the nodes, because a zero lets lookups
  // skip the climb through the ancestors.
  if (!had && transition) ++data_->transition_count;
  if (had && !transition && data_->transition_count > 0) --data_->transition_count;
}

void TreeNodeProps::set_opacity(NodeId node, double opacity) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const std::optional<Transition> transition = data_->transition_for(node);
  data_->backend->set_opacity(widget.get(), transition ? &*transition : nullptr, opacity);
}

// Only the widget changes hands; the node's frame stays and no layout is asked for.
void TreeNodeProps::selectable(NodeId node, bool selectable) {
  (void)take_rebuilt_widget(
      *data_, node,
      [&](GObject* widget) { return data_->backend->set_label_selectable(widget, selectable); },
      "`.selectable()` rebuilt this widget as a different native class, discarding an "
      "earlier tweak's changes — apply `.selectable()` BEFORE the tweak so it runs "
      "against the widget that ships (docs/tweaks.md).");
}

// The options go to the existing widget, and the backend decides whether a new one is needed.
void TreeNodeProps::secure(NodeId node, const TextEntryOptions& options) {
  Node* live = take_rebuilt_widget(
      *data_, node,
      [&](GObject* widget) { return data_->backend->set_text_field_options(widget, options); },
      "a text field's `.secure()` rebuilt this widget as a different native class, "
      "discarding an earlier tweak's changes (docs/tweaks.md).");
  // Nothing was rebuilt, so the frame still describes the widget in place and no layout is needed.
  if (live == nullptr) return;
  // The stored frame belonged to the old widget. It is cleared before the chain is marked, so the
  // next layout places the new one afresh.
  live->frame.reset();
  data_->mark_chain(node);
}

// The cursor goes to the native view a wrapper stands for; without one nothing is reported.
void TreeNodeProps::set_cursor(NodeId node, const Cursor& cursor) {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) return;
  // `search.view` may be a node other than `node`; it was found just above, so it is looked up as
  // a node that must exist.
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_cursor(widget.get(), cursor);
}

// Uses the same search as the cursor, but a miss is logged, since the region would otherwise be
// without effect and without a sign.
void TreeNodeProps::window_drag_region(NodeId node, bool region) {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) {
    qor::log(qor::Level::Warn, kPropsLog,
             "window_drag_region found no native view under the target node; give the region a "
             "piece with a native view (a background, a row)");
    return;
  }
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_window_drag_region(widget.get(), region);
}

// Only sets the flag that makes a later rebuild warn about lost changes; an unknown node is
// ignored.
void TreeNodeProps::mark_tweaked(NodeId node) {
  if (Node* n = data_->node(node)) n->tweaked = true;
}

bool TreeNodeProps::transitions_settled() { return true; }

}  // namespace qor_core
