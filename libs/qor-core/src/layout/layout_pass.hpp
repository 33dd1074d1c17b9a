#pragma once
// The tree's side of the layout protocol: measuring nodes through their caches, placing them
// (mirrored right to left, moving native widgets only past a threshold) and answering
// baselines. One pass object serves one commit or one row layout.

#include <cstdint>
#include <optional>
#include <span>

#include "qor_core/layout.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree.hpp"

namespace qor_core {

struct PlacementRecord;
struct TreeData;

class LayoutPass {
 public:
  // A widget whose frame moved by at most this much in every field stays where it is.
  static constexpr double kMoveThreshold = 0.25;

  // With `place_all` clear, a node that is not marked and lands exactly on its frame keeps its
  // subtree as it is: nothing below it changed.
  explicit LayoutPass(Tree& tree, bool place_all = true);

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

  Tree& tree() noexcept { return tree_; }
  TreeData& data() noexcept { return data_; }
  bool rtl() const noexcept { return rtl_; }
  bool place_all() const noexcept { return place_all_; }

  // Lays out only the relayout boundaries `marks` (where marking started) reach, when each still
  // answers its parent as before; false (with the marked subtrees possibly measured) when the
  // pass must start from the window roots instead.
  bool relayout_marked(std::span<const NodeId> marks);

 private:
  std::optional<Transition> placement_transition(NodeId node);

  Tree& tree_;
  TreeData& data_;
  bool rtl_;
  bool place_all_;
};

}  // namespace qor_core
