#pragma once
// A node's props and what its native view shows: prop updates, canvas items, transitions,
// opacity, scrolling, selection of text, secure entry, the cursor and the window's drag region.

#include <optional>
#include <vector>

#include "qor/any_box.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/cursor.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/text_entry_options.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeNodeProps : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  bool scroll_to(NodeId node, const ScrollTarget& target, bool animate);
  bool scroll_reveal(NodeId node, bool animate);
  void update_props(NodeId node, qor::AnyRef update, bool relayout);
  void set_canvas_items(NodeId node, std::vector<CanvasItem> items);
  void set_transition(NodeId node, std::optional<Transition> transition);
  void set_opacity(NodeId node, double opacity);
  void selectable(NodeId node, bool selectable);
  void secure(NodeId node, const TextEntryOptions& options);
  void set_cursor(NodeId node, const Cursor& cursor);
  void window_drag_region(NodeId node, bool region);
  void mark_tweaked(NodeId node);
  // Always true: a native transition here only animates a widget toward the frame the tree has
  // already laid out, so what the tree answers about its nodes is settled when a change returns.
  bool transitions_settled();
};

}  // namespace qor_core
