/*
 * Exercises the pieces that swap their content when a value changes: Show, ShowValue and keyed
 * content. Each is given a closure that reads a signal; the first content is built during `build`,
 * and later content by an effect that runs in `settle`. A swap disposes the old content's owner,
 * detaches its nodes and then builds the new content, while an equal value rebuilds nothing. The
 * fixture's labels note their builds and disposals in `events` and their nodes in `nodes`, and the
 * tests hold these against the backend's recorded calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/structure/keyed_content.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_pieces/structure/show_value.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::conditional_test {
namespace {

using qor_core::AnyPiece;
using qor_pieces::CrossAlignment;
using qor_pieces::Show;
using qor_pieces::ShowValue;

class Conditional : public PiecesTest {
 protected:
  // A label that notes its build and, through a cleanup of its owner, its disposal.
  AnyPiece noting(std::string text) {
    // The modifier runs while the label is being built, so the cleanup it registers belongs to the
    // owner of that branch. Disposing that owner is what writes the "disposed" note.
    return qor_pieces::decorate(TestLabel(text))
        .push_inner(qor_pieces::NodeModifier([this, text](NodeId node) {
          events.push_back("built " + text);
          nodes.push_back(node);
          qor_reactive::on_cleanup([this, text] {
            // The branch's nodes are still attached when its owner is disposed.
            events.push_back("disposed " + text + (detached_any() ? " after detach" : ""));
          });
        }))
        .into_any();
  }
  // Any detach since the last `clear_calls` counts, not only one of this label. A test that checks
  // the disposal order must clear the log before the swap, or an earlier detach would add the
  // suffix.
  bool detached_any() const { return !calls_starting_const("detach ").empty(); }
  Calls calls_starting_const(std::string_view prefix) const { return calls_starting(prefix); }

  // Content keyed by an optional id, as a form keyed by the selected record.
  NodeId build_keyed(qor_reactive::Signal<std::optional<std::uint64_t>> selected) {
    return qor_pieces::keyed_content([selected] { return selected.get(); },
                                     [this](const std::optional<std::uint64_t>& id) {
                                       // An absent id is a key like any other and gets content of
                                       // its own, "none". ShowValue differs here: it shows nothing
                                       // for nullopt.
                                       return noting(id ? "item " + std::to_string(*id) : "none");
                                     })
        .build(root());
  }

  std::vector<std::string> events;
  // One entry per build, in build order, also when the node has since been detached. A rebuilt
  // branch appears as a new entry.
  std::vector<NodeId> nodes;
};

TEST_F(Conditional, ShowSwapsBranchesDisposingTheOldOwnerBeforeDetachingItsNodes) {
  auto flag = qor_reactive::Signal<bool>::create(true);
  const NodeId show = Show::of([flag] { return flag.get(); }, [this] { return noting("then"); },
                               [this] { return noting("else"); })
                          .build(root());
  EXPECT_EQ(events, (std::vector<std::string>{"built then"}));
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(parent(nodes[0]), show);

  clear_calls();
  flag.set(false);
  settle();
  // The plain "disposed then" proves the order: had the nodes been detached first, the note would
  // carry " after detach".
  EXPECT_EQ(events, (std::vector<std::string>{"built then", "disposed then", "built else"}));
  // In the tree the label hangs under the Show node, yet the backend is told to detach it from
  // 1v1, the parent it sees for pieces built at the root.
  EXPECT_EQ(calls_starting("detach "), (Calls{"detach " + name(nodes[0]) + " from 1v1"}));
  EXPECT_EQ(child_count(show), 1U);

  flag.set(true);
  settle();
  ASSERT_EQ(nodes.size(), 3U);
  EXPECT_NE(nodes[2], nodes[0]) << "a fresh then-branch";
  EXPECT_EQ(events.back(), "built then");
}

TEST_F(Conditional, ShowRebuildsNothingForAnUnchangedValue) {
  auto count = qor_reactive::Signal<int>::create(1);
  const NodeId show =
      Show::of([count] { return count.get() > 0; }, [this] { return noting("then"); })
          .build(root());
  // The signal changes but the condition does not, 1 and 2 both being above 0, so the branch must
  // stay as it is.
  count.set(2);
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"built then"}));
  count.set(0);
  settle();
  EXPECT_EQ(child_count(show), 0U) << "false without otherwise shows nothing";
}

TEST_F(Conditional, ARemovedShowIgnoresChanges) {
  auto flag = qor_reactive::Signal<bool>::create(false);
  const NodeId show =
      Show::of([flag] { return flag.get(); }, [this] { return noting("then"); }).build(root());
  // Removes the node from the tree directly while its owner stays alive, so it is the removal and
  // not a disposal that must stop the Show from building.
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(show); });
  settle();
  flag.set(true);
  settle();
  EXPECT_TRUE(events.empty());
}

TEST_F(Conditional, AShowInAColumnTakesItsPlaceAmongTheChildren) {
  NodeId first;
  qor_pieces::vstack(
      4.0, CrossAlignment::Start,
      TestLabel("first").push_inner(qor_pieces::NodeModifier([&](NodeId n) { first = n; })),
      Show::of([] { return true; }, [this] { return noting("shown"); }))
      .build(root());
  ASSERT_EQ(nodes.size(), 1U);
  // The column lays the branch out in the Show node's place, with its spacing before it.
  EXPECT_EQ(frame(first), (qor_core::Rect{0, 0, 100, 20}));
  // The y of 24 is the first label's height of 20 plus the column's spacing of 4.
  EXPECT_EQ(frame(nodes[0]), (qor_core::Rect{0, 24, 100, 20}));
}

TEST_F(Conditional, DisposingTheOwnerOfTheBuildEndsTheShowAndItsBranch) {
  auto flag = qor_reactive::Signal<bool>::create(true);
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  // Everything the build registers, the effect and the branch's cleanup included, ends up under
  // `owner` and goes with it.
  const NodeId show = qor_reactive::with_owner(owner, [&] {
    return Show::of([flag] { return flag.get(); }, [this] { return noting("then"); },
                    [this] { return noting("else"); })
        .build(root());
  });
  qor_reactive::dispose_owner(owner);
  // There is no `settle` in between: disposing runs the cleanups at once.
  EXPECT_EQ(events, (std::vector<std::string>{"built then", "disposed then"}));
  flag.set(false);
  settle();
  EXPECT_EQ(events.size(), 2U) << "the effect is gone with its owner";
  EXPECT_EQ(child_count(show), 1U) << "nodes go with their parent, not with the owner";
}

TEST_F(Conditional, ShowValueCallsTheBuilderOnlyForADifferentValue) {
  auto value = qor_reactive::Signal<std::optional<std::uint64_t>>::create(5);
  std::vector<std::uint64_t> built_with;
  // The reader answers an optional, but the builder receives the plain number, as it is called
  // only when there is one.
  const NodeId node = ShowValue::of([value] { return value.get(); },
                                    [&built_with](std::uint64_t v) {
                                      built_with.push_back(v);
                                      return qor_core::box_piece(TestLabel(std::to_string(v)));
                                    })
                          .build(root());
  EXPECT_EQ(built_with, std::vector<std::uint64_t>{5});
  value.set(7);
  settle();
  EXPECT_EQ(built_with, (std::vector<std::uint64_t>{5, 7}));
  value.set(7);
  settle();
  EXPECT_EQ(built_with.size(), 2U);
  // Losing the value empties the node without calling the builder, so `built_with` keeps its two
  // entries.
  value.set(std::nullopt);
  settle();
  EXPECT_EQ(child_count(node), 0U);
  EXPECT_EQ(built_with.size(), 2U);
}

TEST_F(Conditional, ShowValueAbsentAtBuildCallsNoBuilder) {
  bool called = false;
  const NodeId node = ShowValue::of([] { return std::optional<std::uint64_t>(); },
                                    [&called](std::uint64_t) {
                                      called = true;
                                      return qor_core::box_piece(TestLabel("never"));
                                    })
                          .build(root());
  EXPECT_FALSE(called);
  EXPECT_EQ(child_count(node), 0U);
}

TEST_F(Conditional, KeyedContentDisposesTheOldContentBeforeItsNodesGoThenBuildsTheNew) {
  auto selected = qor_reactive::Signal<std::optional<std::uint64_t>>::create(1);
  const NodeId keyed = build_keyed(selected);
  EXPECT_EQ(events, (std::vector<std::string>{"built item 1"}));
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(parent(nodes[0]), keyed);

  clear_calls();
  selected.set(2);
  settle();
  // The order is old content disposed, its nodes detached, new content built. The missing " after
  // detach" suffix shows that the disposal came before the detach.
  EXPECT_EQ(events, (std::vector<std::string>{"built item 1", "disposed item 1", "built item 2"}));
  EXPECT_EQ(calls_starting("detach "), (Calls{"detach " + name(nodes[0]) + " from 1v1"}));
  EXPECT_EQ(child_count(keyed), 1U);

  // Clearing the key swaps the content rather than removing it, so there is still one child.
  selected.set(std::nullopt);
  settle();
  EXPECT_EQ(events.back(), "built none");
  EXPECT_EQ(child_count(keyed), 1U);
}

TEST_F(Conditional, KeyedContentRebuildsNothingForAnEqualKey) {
  auto selected = qor_reactive::Signal<std::optional<std::uint64_t>>::create(3);
  const NodeId keyed = build_keyed(selected);
  selected.set(3);
  settle();
  // Back to the key on screen before the effect ran: still nothing to rebuild.
  selected.set(4);
  selected.set(3);
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"built item 3"}));
  EXPECT_EQ(child_count(keyed), 1U);
}

TEST_F(Conditional, ARemovedKeyedContentIgnoresChanges) {
  auto selected = qor_reactive::Signal<std::optional<std::uint64_t>>::create(1);
  const NodeId keyed = build_keyed(selected);
  // The owner is left alive here too, so the change below has to be ignored because the node is
  // gone from the tree.
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(keyed); });
  settle();
  selected.set(2);
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"built item 1"}));
}

TEST_F(Conditional, KeyedContentReplacesContentThatFailedToBuild) {
  auto key = qor_reactive::Signal<int>::create(1);
  const NodeId keyed = qor_pieces::keyed_content([key] { return key.get(); },
                                                 [this](const int& value) -> AnyPiece {
                                                   // Fails in the middle of a swap, when the content
                                                   // for key 1 is already on its way out and nothing
                                                   // has taken its place.
                                                   if (value == 2) throw std::runtime_error("bad");
                                                   return noting(std::to_string(value));
                                                 })
                           .build(root());
  key.set(2);
  // The exception leaves through `settle`, because that is where the effect calling the builder
  // runs.
  EXPECT_THROW(settle(), std::runtime_error);
  // What the program's recovery after a contained panic does.
  qor_reactive::reset_runtime();
  key.set(3);
  settle();
  EXPECT_EQ(events.back(), "built 3");
  // Exactly one child: neither the first content nor anything of the failed build is left beside
  // the new one.
  EXPECT_EQ(child_count(keyed), 1U);
}

TEST_F(Conditional, DisposingTheOwnerOfTheBuildEndsTheKeyedContentAndItsEffect) {
  auto selected = qor_reactive::Signal<std::optional<std::uint64_t>>::create(1);
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  // The node is not needed, only the effect and the content that now belong to `owner`.
  qor_reactive::with_owner(owner, [&] { return build_keyed(selected); });
  qor_reactive::dispose_owner(owner);
  EXPECT_EQ(events, (std::vector<std::string>{"built item 1", "disposed item 1"}));
  selected.set(2);
  settle();
  EXPECT_EQ(events.size(), 2U) << "the effect is gone with its owner";
}

}  // namespace
}  // namespace qor_pieces_test::conditional_test
