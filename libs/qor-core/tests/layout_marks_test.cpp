// Marking a chain for layout stops where an earlier mark of the same round went. Two trees take
// the same random steps; the reference one marks every chain in full (it is held as if a pass
// were running, and no mark stops early during a pass). After each step their marks agree.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "layout/layout_pass.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace qor_core::layout_marks_test {
namespace {

using qor_testing::RecordingBackend;

// The random test builds its own pair of trees; the other one works on the fixture's tree.
class LayoutMarks : public qor_core_test::TreeFixture {};

// Each tree owns its own backend, so two trees never share recorded widgets or calls.
std::unique_ptr<Tree> standalone_tree() {
  return std::make_unique<Tree>(std::make_unique<RecordingBackend>(),
                                RecordingBackend::make_widget("1v1"), 800, 600);
}

// The marks of one node, as a full walk leaves them.
struct Marks {
  bool needs_measure;
  bool needs_place;
  // The number of cached measurements. Marking empties the cache, so a node that a mark failed to
  // reach shows up here as well as in the flags.
  std::size_t cached;
  bool listed;
  bool operator==(const Marks&) const = default;
};

// The trees' nodes, created in the same order in both, so each id names the same node in each.
class TwinTrees {
 public:
  // The raised pass count is never lowered again, which keeps the reference tree in the "pass
  // running" state for its whole life. The root goes in first so that there is a container to pick
  // as a parent from the start.
  TwinTrees() : fast_(standalone_tree()), full_(standalone_tree()) {
    tree_data(*full_).passes_running = 1;
    containers_.push_back(TreeStructure(*fast_).root());
  }

  // Runs the step on the fast tree and then on the reference one. A step must not draw random
  // numbers itself: the second run would draw others and the trees would drift apart. Callers draw
  // first and capture the results.
  template <class F>
  void both(F&& step) {
    step(*fast_);
    step(*full_);
  }

  // Creates the node in both trees and appends it under the same parent id. The layout is made
  // inside the step, so the trees don't share one. The id returned comes from the second tree and
  // holds for both only while they create nodes in lockstep.
  NodeId add(bool container, bool boundary, NodeId parent) {
    NodeId id;
    both([&](Tree& t) {
      SharedLayout layout = container ? SharedLayout(std::make_shared<StackLayout>(2, 0, false))
                                      : SharedLayout(std::make_shared<LeafLayout>());
      id = qor_core::TreeStructure(t).create_node(container ? "qor.layout" : "qor.label",
                                                  LabelProps{"text"}, std::move(layout), {},
                                                  !container, boundary, {});
      qor_core::TreeStructure(t).append_child(parent, id);
    });
    (container ? containers_ : labels_).push_back(id);
    return id;
  }

  // Compares each node ever added, then the tree-wide records. A node must exist in both trees or
  // in neither, and one gone from both is skipped. The ASSERT only leaves this function, so the
  // caller has to look at HasFailure to stop.
  void expect_same_marks(const std::string& step) const {
    SCOPED_TRACE(step);
    const TreeData& fast = tree_data(*fast_);
    const TreeData& full = tree_data(*full_);
    std::vector<NodeId> all = containers_;
    all.insert(all.end(), labels_.begin(), labels_.end());
    for (NodeId id : all) {
      const Node* a = fast.node(id);
      const Node* b = full.node(id);
      ASSERT_EQ(a != nullptr, b != nullptr);
      if (a == nullptr) continue;
      EXPECT_EQ(marks_of(*a), marks_of(*b)) << "node " << id.bits();
    }
    // The per-node flags could agree while these records differ, and the next mark or commit would
    // then start from another state.
    EXPECT_EQ(fast.marked_boundaries, full.marked_boundaries);
    EXPECT_EQ(fast.marks_complete, full.marks_complete);
    EXPECT_EQ(fast.needs_layout, full.needs_layout);
  }

  const std::vector<NodeId>& containers() const { return containers_; }
  const std::vector<NodeId>& labels() const { return labels_; }

 private:
  static Marks marks_of(const Node& n) {
    return {n.needs_measure, n.needs_place, n.measure_cache.size(), n.listed_as_marked};
  }

  std::unique_ptr<Tree> fast_;
  std::unique_ptr<Tree> full_;
  std::vector<NodeId> containers_;
  std::vector<NodeId> labels_;
};

// The fixed seed brings a failing step back on the next run of the same build. The trees are
// compared once after building and again after each of the 4000 steps.
TEST_F(LayoutMarks, MarksThatStopEarlyLeaveWhatFullWalksLeave) {
  std::mt19937 random(47);
  // Needs a non-empty list, since size() - 1 would wrap round for an empty one. Containers begin
  // with the root, and labels are not picked from until the 40 starting nodes exist.
  auto pick = [&](const std::vector<NodeId>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  TwinTrees twins;
  for (int i = 0; i < 40; ++i) {
    const bool container = chance(40);
    // Only a container can become a boundary, and for a label the second draw is skipped.
    twins.add(container, container && chance(40), pick(twins.containers()));
  }
  twins.expect_same_marks("built");

  // The order matters twice: kNames is indexed by these values, and the draw below takes the range
  // from Measure, which is 2, up to the one before Count.
  enum class Step { Mark, TextChange, Measure, Commit, Reparent, Append, Count };
  constexpr const char* kNames[] = {"mark",   "text change", "measure",
                                    "commit", "reparent",    "append"};
  for (int i = 0; i < 4000; ++i) {
    // Marks are the common step, so rounds hold many of them between passes.
    const auto step = chance(60) ? (chance(50) ? Step::Mark : Step::TextChange)
                                 : static_cast<Step>(std::uniform_int_distribution<int>(
                                       2, static_cast<int>(Step::Count) - 1)(random));
    switch (step) {
      case Step::Mark: {
        const NodeId id = chance(50) ? pick(twins.labels()) : pick(twins.containers());
        twins.both([&](Tree& t) { qor_core::TreeLayout(t).mark_needs_layout(id); });
        break;
      }
      case Step::TextChange: {
        const NodeId id = pick(twins.labels());
        // The step number makes each text new, so an update never repeats the text a label already
        // has.
        const LabelUpdate update{LabelUpdate::Text{"text " + std::to_string(i)}};
        twins.both([&](Tree& t) { qor_core::TreeNodeProps(t).update_props(id, update, true); });
        break;
      }
      case Step::Measure: {
        const NodeId id = pick(twins.containers());
        // Measuring one container outside a commit can clear the marks below it while those above
        // it stay. A later mark must not take such a half-cleared chain as already marked.
        twins.both([&](Tree& t) { LayoutPass(t).measure_node(id, {300.0, std::nullopt}); });
        break;
      }
      case Step::Commit:
        twins.both([](Tree& t) { qor_core::TreeLayout(t).commit_layout(); });
        break;
      case Step::Reparent: {
        // The pair is not filtered, so the node can be the root, the new parent itself or one of
        // its ancestors. Whatever reparent makes of such a move, both trees must end up alike.
        const NodeId id = chance(50) ? pick(twins.labels()) : pick(twins.containers());
        const NodeId parent = pick(twins.containers());
        twins.both([&](Tree& t) { qor_core::TreeStructure(t).reparent(id, parent); });
        break;
      }
      case Step::Append: {
        const bool container = chance(30);
        twins.add(container, container && chance(50), pick(twins.containers()));
        break;
      }
      // Never drawn; it is listed so that the switch names every enumerator.
      case Step::Count:
        break;
    }
    twins.expect_same_marks(std::string(kNames[static_cast<int>(step)]) + " at step " +
                            std::to_string(i));
    // Stops at the first difference, as the steps after it would mostly report the same one again.
    if (HasFailure()) return;
  }
}

// A mark made while a pass runs is never taken as done: the pass may clear it afterwards.
TEST_F(LayoutMarks, APassEndsTheRoundOfMarks) {
  const NodeId column = tree([](Tree& t) {
    return qor_core::TreeStructure(t).create_node("qor.layout", LabelProps{},
                                                  std::make_shared<StackLayout>(0, 0, false), {},
                                                  false, false, {});
  });
  const NodeId text = tree([](Tree& t) {
    return qor_core::TreeStructure(t).create_node(
        "qor.label", LabelProps{"text"}, std::make_shared<LeafLayout>(), {}, true, false, {});
  });
  append(root(), column);
  append(column, text);
  tree([&](Tree& t) {
    TreeData& data = tree_data(t);
    // Clears the marks left by building, so the flags checked below come from the marks made here.
    qor_core::TreeLayout(t).commit_layout();
    {
      // This scope keeps the pass alive over two marks and two measurements and ends it before the
      // third mark.
      LayoutPass pass(t);
      data.mark_chain(text);
      pass.measure_node(column, {300.0, std::nullopt});
      EXPECT_FALSE(data.node(text)->needs_measure) << "measured by the pass after the mark";
      // The measurement has just cleared the text's flag. If the first mark were remembered as
      // done, this one would stop early and leave the text unmarked.
      data.mark_chain(text);
      EXPECT_TRUE(data.node(text)->needs_measure) << "marked again within the pass";
      pass.measure_node(column, {300.0, std::nullopt});
    }
    // The second measurement cleared the flags again, so a mark remembered from inside the pass
    // would leave both the text and the column unmarked here.
    data.mark_chain(text);
    EXPECT_TRUE(data.node(text)->needs_measure) << "marked again after the pass";
    EXPECT_TRUE(data.node(column)->needs_measure);
  });
}

}  // namespace
}  // namespace qor_core::layout_marks_test
