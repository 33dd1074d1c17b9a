#pragma once
// The records behind the element tree: nodes in a generational arena, the window list, the
// widgets awaiting unmount and the side maps keyed by node.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "layout/ambient_state.hpp"
#include "qor/arena.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/undo_menu_state.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_core {

// What a relayout boundary's parent asked of it during its latest place: the measures with their
// answers, and whether it placed the boundary. When the boundary answers the same again, the
// parent would place every child as before, so only the boundary's subtree needs the pass.
struct PlacementRecord {
  struct Query {
    SizeProposal proposal;
    Size answer;
  };
  static constexpr std::size_t kMaxQueries = 2;
  std::uint64_t serial = 0;  // the parent's place serial the record belongs to
  NodeId placer = kNoParent;
  std::array<Query, kMaxQueries> queries{};
  std::uint8_t count = 0;
  bool placed = false;
  // Cleared when the parent asked more than the record holds, or asked for a baseline.
  bool complete = true;
};

struct Node {
  std::optional<Rect> frame;
  std::optional<Size> content_size;
  std::optional<BaselineCacheEntry> baseline_cache;
  std::optional<Transition> transition;
  std::vector<NodeId> children;
  MeasureCache measure_cache;
  std::string text;
  std::vector<std::string> options;
  double value = 0;
  std::uint64_t selected = 0;
  bool on = false;
  bool enabled = true;
  bool focused = false;
  std::optional<std::string> element_id;
  std::optional<std::string> parked_element_id;
  AccessibilityInfo accessibility;
  std::string_view kind;                  // static text
  NativeKind native = NativeKind::Other;  // found from `kind` when the node is made
  NodeId parent = kNoParent;
  SharedLayout layout;
  qor_reactive::OwnerKey owner;
  GRef<GObject> widget;
  LayoutHints layout_hints;
  PlacementRecord placement;  // kept for relayout boundaries only
  // The native views under this node that are not under another widget: what a walk of its
  // children finds, each child with a widget counting one and each one without adding its own.
  std::uint32_t native_below = 0;
  std::uint64_t place_serial = 0;  // numbers this node's latest place of its children
  // What mark_chain did from this node in TreeData::mark_round: twice the round when it placed
  // the chain from here up, plus one when it also measured from here up to the boundary. Taken
  // as done only while the node's own marks are still set.
  std::uint64_t chain_mark = 0;
  bool needs_measure = true;
  bool needs_place = true;
  bool relayout_boundary = false;
  bool listed_as_marked = false;  // in TreeData::marked_boundaries
  bool tweaked = false;
  bool hidden = false;  // set_visible(false): neither the node nor its subtree shows
};

template <class V>
using NodeMap = std::unordered_map<NodeId, V, NodeIdHash>;

class ListState;
class Tree;

// One realised list row: its cell node, the owner of its pieces and its row handle.
struct ListCell {
  std::optional<double> assigned_width;
  std::optional<double> laid_out_width;
  std::optional<double> measured_height;
  NodeId cell;
  qor_reactive::OwnerKey owner;
  SharedRowHandle row_handle;
  bool used = true;
  bool header = false;
  // Bound as a display copy of a row: its element ids stay parked.
  bool display_copy = false;
};

// Cells are keyed by the native item widget that shows them.
struct ListBinding {
  SharedListSource source;
  std::unordered_map<std::uint64_t, ListCell> cells;
  std::shared_ptr<ListState> state;  // present exactly when the source has sections
};

struct TreeCell {
  std::optional<double> assigned_width;
  std::optional<double> fixed_height;
  std::optional<double> laid_out_width;
  std::optional<double> measured_height;
  NodeId cell;
  qor_reactive::OwnerKey owner;
  SharedRowHandle row_handle;
};

struct TreeViewBinding {
  SharedTreeSource source;
  std::unordered_map<std::uint64_t, TreeCell> cells;
};

// A node's context menu: fixed items, or a builder asked each time the menu opens.
using ContextMenu = std::variant<std::vector<MenuItem>, ContextMenuBuilder>;

struct PendingUnmount {
  std::string_view kind;
  GRef<GObject> widget;
};

using NodeArena = qor::Arena<Node, NodeId>;

// The native view under a node: found, or the search ended at a stale key or at a node with no
// or several children (or after 16 nodes).
struct NativeSearch {
  enum Outcome : std::uint8_t { Found, Stale, Missing };
  Outcome outcome;
  NodeId view;
};

struct TreeData {
  std::unique_ptr<Backend> backend;
  NodeArena nodes;
  std::vector<WindowRoot> windows;
  std::optional<UndoMenuState> undo_menu_state;
  std::vector<PendingUnmount> pending_unmounts;
  NodeMap<std::vector<NodeHandler>> handlers;
  NodeMap<std::vector<GestureKind>> listened_kinds;
  NodeMap<NodeId> links;
  NodeMap<ListBinding> list_nodes;
  NodeMap<TreeViewBinding> tree_view_nodes;
  NodeMap<ContextMenu> context_menus;
  std::set<std::string> element_ids;
  std::size_t transition_count = 0;
  bool needs_layout = true;
  // Set by request_layout: the next pass places every node, not only the marked ones.
  bool place_all = false;
  // The relayout boundaries where mark_chain stopped clearing measure caches since the last
  // pass. With `marks_complete` clear, some node was marked otherwise (or too many boundaries
  // were) and the next pass starts from the roots.
  std::vector<NodeId> marked_boundaries;
  bool marks_complete = false;
  std::uint64_t place_serial = 0;
  // Numbers the stretches between layout work: a chain marked in the current round stays
  // marked, so marking it again stops where an earlier mark of the round went. Every layout
  // pass starts and ends a round, and no mark stops early while a pass runs (it clears marks).
  std::uint64_t mark_round = 1;
  std::uint32_t passes_running = 0;

  TreeData() = default;
  TreeData(const TreeData&) = delete;
  TreeData& operator=(const TreeData&) = delete;
  // Drops the fields in the tree's documented order.
  ~TreeData();

  Node* node(NodeId id) noexcept { return nodes.get(id); }
  const Node* node(NodeId id) const noexcept { return nodes.get(id); }
  // A node that must be live; the arena's invalid-key panic otherwise.
  Node& live(NodeId id);

  // Walks from `from` (included) up to the first node with a widget; the first window's root
  // when the walk ends without one.
  NodeId native_ancestor(NodeId from) const;
  // The node itself when it has a widget, else its native descendants in order.
  std::vector<NodeId> native_views(NodeId node) const;
  void collect_native_views(NodeId node, std::vector<NodeId>& into) const;
  // Position of `view` (a native view, or a widgetless node for its first view) among the
  // native views of `ancestor`, found from the native counts: at each level up, only the
  // shorter side of the siblings is summed, so appending at the end costs the same at any size.
  std::uint32_t native_position(NodeId ancestor, NodeId view) const;
  // What `n` adds to its parent's native count.
  static std::uint32_t native_weight(const Node& n) noexcept {
    return n.widget ? 1 : n.native_below;
  }
  // Adds `delta` to the native counts from `parent` up to the first node with a widget.
  void shift_native_counts(NodeId parent, std::int64_t delta);
  // Marks the chain from `from` up to its window root for layout.
  void mark_chain(NodeId from) {
    if (const Node* n = node(from)) {
      mark_chain(from, *n);
    } else {
      mark_chain_walk(from);
    }
  }
  // The same, for the live node `n` of `from`.
  void mark_chain(NodeId from, const Node& n) {
    // Marked from here already in this round (a label changing again before the pass).
    if (passes_running == 0 && n.chain_mark == mark_round * 2 + 1 && n.needs_measure &&
        n.needs_place) {
      needs_layout = true;
      return;
    }
    mark_chain_walk(from);
  }
  void mark_chain_walk(NodeId from);

  NodeId attach_at(NodeId parent, NodeId child, std::size_t index);
  // Whether a node without a widget from `from` up to `stop` (not included; else the root) is
  // kept hidden through set_visible.
  bool under_hidden_layout(NodeId from, std::optional<NodeId> stop = std::nullopt) const;
  void remove_node(NodeId node);
  void remove_subtree(NodeId node);
  void invalidate_measures(NodeId node);
  void park_element_ids(NodeId node);
  // The transition placement and updates use: none under reduce motion, else the thread's
  // current one, else the nearest one on the node or an ancestor.
  std::optional<Transition> transition_for(NodeId from) const {
    // The common answer, without asking the motion setting: nothing animates anywhere.
    if (transition_count == 0 && !ambient_transition_set()) return std::nullopt;
    return transition_found(from);
  }
  std::optional<Transition> transition_found(NodeId from) const;
  // Hands the node's accessibility record to its widget, when it has one.
  void apply_accessibility(NodeId node);
  // The node's own widget, else the one reached through single children; 16 nodes at most.
  NativeSearch search_native_view(NodeId from) const;
  void restore_element_ids(NodeId node);
  // Disposes a cell's owners and removes its node; the native view keeps the cell's widget.
  void drop_cell(NodeId cell, std::optional<qor_reactive::OwnerKey> owner);
};

// The records behind `tree`, for the tree's own modules and its tests.
TreeData& tree_data(Tree& tree) noexcept;
const TreeData& tree_data(const Tree& tree) noexcept;

}  // namespace qor_core
