// What a node shows: the value snapshot written by props updates, accessibility, transitions,
// opacity and the two operations that may rebuild a widget as another native class.
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "layout/ambient_state.hpp"
#include "qor/log.hpp"
#include "qor/overloaded.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_state.hpp"
#include "qor_core/update_records.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

// Keeps the stored picture of a node in step with its widget: an update or accessibility call
// changes the node's fields first and then passes the change to the backend. Animated changes ask
// one lookup for their transition, which weighs reduced motion, the ambient transition and those
// set on the node or its ancestors, in that order. The tree's transition count makes that lookup
// cheap and must follow each set and clear. Calls that can replace a widget look the node up again
// afterwards before touching it.
constexpr std::string_view kPropsLog = "qor_core::tree";

// All 64 bits set, which reads as -1 when taken as signed; an index that large cannot name a real
// option.
constexpr std::uint64_t kNone = ~std::uint64_t{0};

// The selected index as the snapshot's value: all ones (none) gives -1.
double signed_value(std::uint64_t selected) {
  // The signed step has to come first: all ones turned straight into a double would give about
  // 1.8e19 instead of -1. An index of 3 gives 3.0 either way.
  return static_cast<double>(static_cast<std::int64_t>(selected));
}

// The option a picker shows: the selected one, the first for a negative index, empty past the end.
void recompute_picker_text(Node& n) {
  std::int64_t index = static_cast<std::int64_t>(n.selected);
  // No selection arrives here as -1 and so shows the first option: with options A, B and C the
  // text becomes A.
  if (index < 0) index = 0;
  const auto at = static_cast<std::uint64_t>(index);
  // Index 2 of three options gives the last one, index 3 gives an empty text, and an empty list
  // always does.
  n.text = at < n.options.size() ? n.options[at] : std::string();
}

using qor::Overloaded;

// Copies what the tree knows of `update` into the snapshot; other records leave it as it is.
void apply_to_snapshot(Node& n, qor::AnyRef update) {
  // Stands in for alternatives without a snapshot field. Where it is missing from a visit, each
  // alternative has to be named for the code to compile.
  auto ignore = [](const auto&) {};
  if (const auto* label = update.get_if<LabelUpdate>()) {
    // Both forms carry plain text, and that is all the snapshot stores; the runs are left to the
    // widget.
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
    // Index, value and text move together. With options A, B and C, index 1 gives value 1.0 and
    // text B; the index must be set first because the text is read through it.
    std::visit(Overloaded{[&](const PickerUpdate::Selected& c) {
                            n.selected = c.index;
                            n.value = static_cast<double>(c.index);
                            recompute_picker_text(n);
                          },
                          [&](const PickerUpdate::Options& c) {
                            // A new list can change what the unchanged index names: index 2 shows
                            // nothing once the list shrinks to two entries.
                            n.options = c.options;
                            recompute_picker_text(n);
                          },
                          [&](const PickerUpdate::Enabled&) {}},
               picker->change);
  } else if (const auto* area = update.get_if<TextAreaUpdate>()) {
    std::visit(Overloaded{[&](const TextAreaUpdate::Text& c) { n.text = c.text; }, ignore},
               area->change);
  } else if (const auto* progress = update.get_if<ProgressUpdate>()) {
    // `on` marks a progress node as indeterminate, and the value is set to 0 with it so that no
    // earlier fraction is read as current.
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
    // A cleared selection becomes `kNone` and value -1.0; index 2 becomes 2 and 2.0.
    if (const auto* select = std::get_if<NavMenuUpdate::Select>(&menu->change)) {
      n.selected = select->index.value_or(kNone);
      n.value = signed_value(n.selected);
    }
  }
}

}  // namespace

// Finds the transition that applies to a change on `from`, or nothing when the change should be
// immediate.
std::optional<Transition> TreeData::transition_found(NodeId from) const {
  // Reduced motion comes before everything else, so neither an ambient transition nor one set on a
  // node can animate.
  if (reduce_motion()) return std::nullopt;
  // The ambient transition overrides those set on nodes. It is copied out, so the borrow ends with
  // this expression.
  if (auto current = ambient_state().borrow()->current_transition) return current;
  // With no transition set on a node the climb could find nothing, so it is skipped.
  if (transition_count == 0) return std::nullopt;
  for (NodeId at = from;;) {
    const Node* n = node(at);
    if (n == nullptr) return std::nullopt;
    // The nearest one wins: the node's own first, then the parent's, and so on up.
    if (n->transition) return n->transition;
    // A root may name itself as parent, so both tests are needed to end the climb.
    if (n->parent == kNoParent || n->parent == at) return std::nullopt;
    at = n->parent;
  }
}

void TreeNodeProps::update_props(NodeId node, qor::AnyRef update, bool relayout) {
  TreeData& data = *data_;
  Node* n = data.node(node);
  if (n == nullptr) return;
  // Comes before the widget check, so a node without a widget still records its values.
  apply_to_snapshot(*n, update);
  // No reference is taken for the call: the node holds the widget, and nothing can remove the
  // node while this call holds the tree (a backend reaching for it is refused).
  if (GObject* const widget = n->widget.get()) {
    // The backend receives a pointer into this local, so it has to live until the call returns.
    const std::optional<Transition> transition = data.transition_for(node);
    data.backend->update_node_widgets(widget, n->native, n->kind, update,
                                      transition ? &*transition : nullptr);
  }
  // Done last, and also for a node without a widget, since its layout can still depend on the new
  // values.
  if (relayout) data.mark_chain(node, *n);
}

// Writes the snapshot only; the widget is not told.
void TreeAccessibility::set_selected(NodeId node, bool has_index, std::int64_t index) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  // An index of -1 passed with `has_index` has the same bits as `kNone`, so it too reads as no
  // selection.
  n->selected = has_index ? static_cast<std::uint64_t>(index) : kNone;
  n->value = signed_value(n->selected);
  // Only a picker's text follows from its selection; other kinds keep the text they have.
  if (n->native == NativeKind::Picker) recompute_picker_text(*n);
}

// Stores both as given, with no check that they fit the node's selection or options, and leaves
// the widget alone.
void TreeAccessibility::set_text_and_value(NodeId node, std::string text, double value) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  n->value = value;
  n->text = std::move(text);
}

// `partial` is merged into what the node already holds, and the merged whole is sent to the
// backend.
void TreeAccessibility::set_accessibility(NodeId node, const AccessibilityInfo& partial) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  merge_accessibility(n->accessibility, partial);
  // A canvas takes its snapshot text from its accessibility values: the value text if there is
  // one, otherwise the label. With neither, the old text stays.
  if (n->native == NativeKind::Canvas) {
    if (n->accessibility.value_text) {
      n->text = *n->accessibility.value_text;
    } else if (n->accessibility.label) {
      n->text = *n->accessibility.label;
    }
  }
  data_->apply_accessibility(node);
}

void TreeData::apply_accessibility(NodeId id) {
  const Node* n = node(id);
  if (n == nullptr || !n->widget) return;
  // The widget reference and the copy of the info make the call independent of the node, which
  // could change while the backend runs.
  const GRef<GObject> widget = n->widget;
  const AccessibilityInfo info = n->accessibility;
  backend->apply_accessibility(widget.get(), info);
}

void TreeNodeProps::set_transition(NodeId node, std::optional<Transition> transition) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  // Must be read before the assignment below, which destroys the old state.
  const bool had = n->transition.has_value();
  n->transition = transition;
  // Counts nodes that hold a transition, not calls: setting one twice adds 1, and clearing it
  // takes that 1 away. If the count fell behind, a wrong zero would make lookups miss transitions
  // that are set.
  if (!had && transition) ++data_->transition_count;
  if (had && !transition && data_->transition_count > 0) --data_->transition_count;
}

// The value is not stored on the node, so without a widget it is dropped.
void TreeNodeProps::set_opacity(NodeId node, double opacity) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const std::optional<Transition> transition = data_->transition_for(node);
  data_->backend->set_opacity(widget.get(), transition ? &*transition : nullptr, opacity);
}

// Hands the target to the backend together with the size from the last layout, or zero before the
// first. The node's stored frame is not changed here.
void TreeLayout::animate_frame(NodeId node, Rect target) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const Size current = n->frame ? Size{n->frame->width, n->frame->height} : Size{};
  const std::optional<Transition> transition = data_->transition_for(node);
  data_->backend->animate_frame(widget.get(), target, transition ? &*transition : nullptr,
                                current.width, current.height);
}

// The items go straight to the backend and are not stored, so they are lost if the node has no
// widget yet.
void TreeNodeProps::set_canvas_items(NodeId node, std::vector<CanvasItem> items) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const Size current = n->frame ? Size{n->frame->width, n->frame->height} : Size{};
  data_->backend->invalidate_canvas(widget.get(), items, current.width, current.height);
}

// The cursor goes to the native view a wrapper stands for; without one nothing is reported.
void TreeNodeProps::set_cursor(NodeId node, const Cursor& cursor) {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) return;
  // The search may end at a node below the given one; its widget is held by a reference for the
  // call.
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_cursor(widget.get(), cursor);
}

void TreeNodeProps::mark_tweaked(NodeId node) {
  if (Node* n = data_->node(node)) n->tweaked = true;
}

void TreeNodeProps::selectable(NodeId node, bool selectable) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  std::optional<GRef<GObject>> replacement;
  {
    // Keeps the old widget alive during the call, and is let go before the node takes the new one.
    const GRef<GObject> widget = n->widget;
    replacement = data_->backend->set_label_selectable(widget.get(), selectable);
  }
  if (!replacement) return;
  // The backend call may have removed or moved the node, so `n` is not used again.
  Node* live = data_->node(node);
  if (live == nullptr) return;
  // A tweak was made to the old widget object and cannot follow to the new one, so its loss is
  // reported.
  if (live->tweaked) {
    qor::log(qor::Level::Warn, kPropsLog,
             "`.selectable()` rebuilt this widget as a different native class, discarding an "
             "earlier tweak's changes — apply `.selectable()` BEFORE the tweak so it runs "
             "against the widget that ships (docs/tweaks.md).");
  }
  live->widget = std::move(*replacement);
}

void TreeNodeProps::secure(NodeId node, const TextEntryOptions& options) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  std::optional<GRef<GObject>> replacement;
  {
    const GRef<GObject> widget = n->widget;
    replacement = data_->backend->set_text_field_options(widget.get(), options);
  }
  // Without a replacement the options were applied in place, if at all, and the frame remains
  // valid.
  if (!replacement) return;
  Node* live = data_->node(node);
  if (live == nullptr) return;
  if (live->tweaked) {
    qor::log(qor::Level::Warn, kPropsLog,
             "a text field's `.secure()` rebuilt this widget as a different native class, "
             "discarding an earlier tweak's changes (docs/tweaks.md).");
  }
  live->widget = std::move(*replacement);
  // The frame described the widget just replaced; clearing it and marking the chain has the new
  // widget laid out from the start.
  live->frame.reset();
  data_->mark_chain(node);
}

}  // namespace qor_core
