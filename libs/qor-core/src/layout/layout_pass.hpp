#pragma once
// The tree's side of the layout protocol: measuring nodes through their caches, placing them
// (mirrored right to left, moving native widgets only past a threshold) and answering
// baselines. One pass object serves one commit or one row layout.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qor_core/layout.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

struct PlacementRecord;
struct TreeData;

class LayoutPass {
 public:
  // A widget whose frame moved by at most this much in every field stays where it is.
  static constexpr double kMoveThreshold = 0.25;

  // With `place_all` clear, a node that is not marked and lands exactly on its frame keeps its
  // subtree as it is: nothing below it changed.
  explicit LayoutPass(TreeData& data, bool place_all = true);
  explicit LayoutPass(Tree& tree, bool place_all = true) : LayoutPass(tree_data(tree), place_all) {}
  // A pass clears marks: the marking round ends with it.
  ~LayoutPass();
  LayoutPass(const LayoutPass&) = delete;
  LayoutPass& operator=(const LayoutPass&) = delete;

  // The node whose place asks, and the number of that place: what it asks of relayout
  // boundaries is recorded.
  struct Placer {
    NodeId node;
    std::uint64_t serial;
  };

  Size measure_node(NodeId node, SizeProposal proposal, const Placer* placer = nullptr);
  void place_node(NodeId node, Rect rect, bool root, double origin_x, double origin_y,
                  const Placer* placer = nullptr);
  std::optional<double> child_baseline(NodeId child, double width, double height,
                                       const Placer* placer = nullptr);

  TreeData& data() noexcept { return data_; }
  bool rtl() const noexcept { return rtl_; }
  bool place_all() const noexcept { return place_all_; }

  // What settling the marked relayout boundaries found: the boundaries whose answers hold, and
  // whether the pass must start from the window roots anyway.
  struct Settled {
    std::vector<NodeId> holding;
    // Marked row cells: the layout of their rows covers them, the window trees are untouched.
    std::vector<NodeId> cells;
    bool from_roots = false;
  };
  // Asks each marked boundary its parent's questions again. Where an answer changed, the caches
  // above it are cleared up to the next boundary, which is asked in turn: a boundary that grew
  // never leaves its ancestors placed at their old sizes.
  Settled settle_boundaries(std::vector<NodeId> boundaries);
  // Lays out the subtrees of the boundaries whose answers hold, when each can be laid out alone;
  // false when the pass must start from the window roots instead.
  bool relayout_settled(const Settled& settled);

 private:
  // Whether the boundary answers what its parent asked during its latest place as it did then.
  bool answers_hold(NodeId boundary);
  std::optional<Transition> placement_transition(NodeId node);

  TreeData& data_;
  bool rtl_;
  bool place_all_;
};

}  // namespace qor_core
