#include "layout/layout_pass.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/layout_impl.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_state.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

bool within_threshold(const Rect& a, const Rect& b) {
  constexpr double t = LayoutPass::kMoveThreshold;
  return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t &&
         std::fabs(a.width - b.width) <= t && std::fabs(a.height - b.height) <= t;
}

// Whether `child` of `parent` is left out of the parent's layout: a pass-through node lays out
// only its shown children, so a branch kept hidden under it takes no room.
bool left_out(const TreeData& data, const Node& parent, NodeId child) {
  if (!parent.layout_hints.transparent) return false;
  const Node* c = data.node(child);
  return c != nullptr && c->hidden;
}

// A node's children as its layout sees them: copied before the call, so the layout may reach
// back into the tree freely.
class ChildrenCopy {
 public:
  ChildrenCopy(const TreeData& data, const Node& node) : ids_(node.children.size()) {
    std::size_t kept = 0;
    for (NodeId child : node.children) {
      if (!left_out(data, node, child)) ids_[kept++] = child;
    }
    size_ = kept;
  }
  std::span<const NodeId> view() const noexcept { return ids_.view().first(size_); }

 private:
  detail::ScratchArray<NodeId> ids_;
  std::size_t size_ = 0;
};

// Queued for the flush after the borrow ends; the tree is in use throughout a pass.
void post_canvas_size(NodeId node, double width, double height) {
  dispatch_event(node.bits(), TreeEvent{TreeEvent::Resized{width, height}});
}

// The context a node's layout works through: the children's origin and the node's width, which
// mirrors right to left (both zero while measuring).
class TreeLayoutCtx final : public LayoutCtx {
 public:
  // Measuring: no serial. Placing: `serial` numbers this place, and what it asks of relayout
  // boundaries is recorded under it.
  TreeLayoutCtx(LayoutPass& pass, NodeId node, std::uint64_t serial = 0, double origin_x = 0,
                double origin_y = 0, double width = 0)
      : pass_(pass),
        node_(node),
        placer_{node, serial},
        origin_x_(origin_x),
        origin_y_(origin_y),
        width_(width) {}

  Size measure_child(NodeId child, SizeProposal proposal) override {
    return pass_.measure_node(child, proposal, placer());
  }
  void place_child(NodeId child, Rect rect) override {
    if (pass_.rtl()) rect.x = width_ - rect.x - rect.width;
    place_child_ltr(child, rect);
  }
  void place_child_ltr(NodeId child, Rect rect) override {
    pass_.place_node(child, rect, false, origin_x_, origin_y_, placer());
  }
  LayoutHints child_hints(NodeId child) override {
    const Node* n = pass_.data().node(child);
    return n != nullptr ? n->layout_hints : LayoutHints{};
  }
  std::vector<NodeId> children(NodeId node) override {
    const Node* n = pass_.data().node(node);
    if (n == nullptr) return {};
    if (!n->layout_hints.transparent) return n->children;
    const ChildrenCopy laid_out(pass_.data(), *n);
    return {laid_out.view().begin(), laid_out.view().end()};
  }
  Size measure_native(SizeProposal proposal) override {
    const Node* n = pass_.data().node(node_);
    if (n == nullptr || !n->widget) return {};
    return pass_.data().backend->measure_label(n->widget.get(), n->kind, proposal);
  }
  std::optional<double> child_baseline(NodeId child, double width, double height) override {
    return pass_.child_baseline(child, width, height, placer());
  }
  void set_content_size(double width, double height) override {
    Node* n = pass_.data().node(node_);
    if (n == nullptr) return;
    n->content_size = Size{width, height};
    if (n->widget) pass_.data().backend->set_size_request(n->widget.get(), width, height);
  }
  double scrollbar_thickness(bool) override {
    // Overlay scroll bars take no room; the widget is still looked up as a real answer would.
    (void)pass_.data().node(node_);
    return 0.0;
  }
  void report_overflow() override {}

 private:
  const LayoutPass::Placer* placer() const noexcept {
    return placer_.serial != 0 ? &placer_ : nullptr;
  }

  LayoutPass& pass_;
  NodeId node_;
  LayoutPass::Placer placer_;
  double origin_x_;
  double origin_y_;
  double width_;
};

// The record `placer`'s current place keeps on a boundary child, started afresh on the first
// question of that place.
PlacementRecord& record_of(Node& child, const LayoutPass::Placer& placer) {
  PlacementRecord& r = child.placement;
  if (r.serial != placer.serial || r.placer != placer.node) {
    r.serial = placer.serial;
    r.placer = placer.node;
    r.count = 0;
    r.placed = false;
    r.complete = true;
  }
  return r;
}

void note_query(Node& child, const LayoutPass::Placer& placer, SizeProposal proposal, Size answer) {
  PlacementRecord& r = record_of(child, placer);
  if (!r.complete) return;
  for (std::uint8_t i = 0; i < r.count; ++i) {
    const PlacementRecord::Query& q = r.queries[i];
    if (q.proposal != proposal) continue;
    // The same question answered otherwise (a cache key shared by two proposals): replaying
    // the answers could not reproduce this place.
    if (q.answer != answer) r.complete = false;
    return;
  }
  if (r.count == PlacementRecord::kMaxQueries) {
    r.complete = false;
    return;
  }
  r.queries[r.count++] = {proposal, answer};
}

}  // namespace

LayoutPass::LayoutPass(TreeData& data, bool place_all)
    : data_(data), rtl_(is_rtl()), place_all_(place_all) {
  ++data_.passes_running;
  ++data_.mark_round;
}

LayoutPass::~LayoutPass() {
  --data_.passes_running;
  ++data_.mark_round;
}

Size LayoutPass::measure_node(NodeId node, SizeProposal proposal, const Placer* placer) {
  Node* n = data_.node(node);
  if (n == nullptr) return {};
  const std::uint64_t width_key = layout_cache_key(proposal.width);
  const std::uint64_t height_key = layout_cache_key(proposal.height);
  if (!n->needs_measure) {
    if (const Size* cached = n->measure_cache.find(width_key, height_key)) {
      if (placer != nullptr && n->relayout_boundary) note_query(*n, *placer, proposal, *cached);
      return *cached;
    }
  }
  Size size;
  if (n->layout) {
    const SharedLayout layout = n->layout;
    const ChildrenCopy children(data_, *n);
    TreeLayoutCtx ctx(*this, node);
    size = finite_size(layout->measure(ctx, children.view(), proposal));
  }
  if (Node* live = data_.node(node)) {
    live->needs_measure = false;
    live->measure_cache.insert(width_key, height_key, size);
    if (placer != nullptr && live->relayout_boundary) note_query(*live, *placer, proposal, size);
  }
  return size;
}

void LayoutPass::place_node(NodeId node, Rect rect, bool root, double origin_x, double origin_y,
                            const Placer* placer) {
  Node* n = data_.node(node);
  if (n == nullptr) return;
  if (placer != nullptr && n->relayout_boundary) record_of(*n, *placer).placed = true;
  const Rect placed = finite_rect({origin_x + rect.x, origin_y + rect.y, rect.width, rect.height});
  // Nothing below a node that is not marked changed; where it lands unmoved, its subtree stays.
  if (!place_all_ && !n->needs_place && n->frame == placed) return;
  double children_x = 0.0;
  double children_y = 0.0;
  if (!n->widget) {
    children_x = placed.x;
    children_y = placed.y;
  } else if (!root && n->native != NativeKind::Cover) {
    if (!n->frame || !within_threshold(*n->frame, placed)) {
      const std::optional<Transition> transition = placement_transition(node);
      data_.backend->place_child(n->widget.get(), placed, transition ? &*transition : nullptr);
      if (n->native == NativeKind::Canvas) post_canvas_size(node, placed.width, placed.height);
      n = data_.node(node);
      if (n == nullptr) return;
    }
  }
  const bool rows_changed = n->native == NativeKind::List && n->frame &&
                            std::fabs(n->frame->width - placed.width) > kMoveThreshold;
  n->frame = placed;
  n->needs_place = false;
  if (rows_changed) {
    std::vector<std::uint64_t> rows = TreeLists(data_).list_cell_keys(node);
    for (std::uint64_t row : rows) TreeLists(data_).layout_list_row(node, row);
    n = data_.node(node);
    if (n == nullptr) return;
  }
  if (!n->layout) return;
  const SharedLayout layout = n->layout;
  const ChildrenCopy children(data_, *n);
  const std::uint64_t serial = ++data_.place_serial;
  n->place_serial = serial;
  TreeLayoutCtx ctx(*this, node, serial, children_x, children_y, placed.width);
  layout->place(ctx, children.view(), {0.0, 0.0, placed.width, placed.height});
}

std::optional<double> LayoutPass::child_baseline(NodeId child, double width, double height,
                                                 const Placer* placer) {
  Node* n = data_.node(child);
  if (n == nullptr) return std::nullopt;
  // Baselines are not recorded: a parent that asks one is placed again whenever its child is.
  if (placer != nullptr && n->relayout_boundary) record_of(*n, *placer).complete = false;
  const std::uint64_t width_key = layout_cache_key(width);
  const std::uint64_t height_key = layout_cache_key(height);
  if (!n->needs_measure && n->baseline_cache && n->baseline_cache->width_key == width_key &&
      n->baseline_cache->height_key == height_key) {
    return n->baseline_cache->baseline;
  }
  std::optional<double> answer;
  if (n->widget && n->children.empty()) {
    answer = data_.backend->native_baseline(n->widget.get(), n->kind, width);
  } else if (n->layout) {
    const SharedLayout layout = n->layout;
    const ChildrenCopy children(data_, *n);
    TreeLayoutCtx ctx(*this, child);
    answer = layout->baseline(ctx, children.view(), width, height);
  }
  if (Node* live = data_.node(child)) live->baseline_cache = {width_key, height_key, answer};
  return answer;
}

std::optional<Transition> LayoutPass::placement_transition(NodeId node) {
  return data_.transition_for(node);
}

}  // namespace qor_core
