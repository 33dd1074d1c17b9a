/*
 * Checks the node tree's basic model: how keys are issued and go stale, what a node stores at
 * creation, and which operations reach the backend. The tests create nodes through the fixture's
 * helpers or create_node, act on them through small access classes built around the Tree, and
 * compare the results with the lines the recording backend keeps. Some tests read or change the
 * tree's internal data directly to set up states that the access classes would not easily produce.
 * A NodeId is written as version then index, while the recorded lines put the index first, as in
 * 2v1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "node_arena_probe.hpp"
#include "qor/panic.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/image_support.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace tree_model_test {
namespace {

using qor_core::NodeId;
using qor_core::NodeSnapshot;
using qor_core::Tree;
using qor_testing::RecordingBackend;

// Adds nothing to the shared fixture, so each test starts with the root alone in slot 1 and the
// first node it creates takes slot 2.
class TreeModel : public qor_core_test::TreeFixture {};

TEST_F(TreeModel, ANewTreeHasItsRootAndKeysAreReusedWithANewVersion) {
  tree([](Tree& t) {
    NodeId root{1, 1};
    EXPECT_EQ(qor_core::TreeStructure(t).root(), root);
    EXPECT_EQ(tree_data(t).nodes.live_count(), 1U);
    EXPECT_EQ(qor_core::TreeStructure(t).kind(root),
              std::optional<std::string_view>("qor.container"));
    EXPECT_EQ(RecordingBackend::name_of(qor_core::TreeStructure(t).native_handle(root)->get()),
              "1v1");
    EXPECT_EQ(tree_data(t).windows,
              (std::vector<qor_core::WindowRoot>{{root, kWindowWidth, kWindowHeight}}));
    EXPECT_EQ(qor_core::TreeStructure(t).parent(root), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).first_child(root), std::nullopt);
    EXPECT_EQ(tree_data(t).node(root)->owner, qor_reactive::root_owner());
    // A new tree already owes a layout pass, before any node has been added.
    EXPECT_TRUE(tree_data(t).needs_layout);
  });
  NodeId first = native("qor.label");
  EXPECT_EQ(first, (NodeId{1, 2}));
  // The version fills the upper 32 bits and the index the lower: 1 * 4294967296 + 2 = 4294967298.
  EXPECT_EQ(first.bits(), 4294967298U);
  EXPECT_EQ(calls(), (std::vector<std::string>{"create 2v1 qor.label"}));
  append(root(), first);
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(first); });
  NodeId second = plain();
  // The slot is reused but its version has moved from 1 to 3, so the old key cannot match the new
  // occupant even though both have index 2.
  EXPECT_EQ(second, (NodeId{3, 2}));
  tree([&](Tree& t) {
    EXPECT_FALSE(qor_core::TreeStructure(t).contains(first));
    EXPECT_TRUE(qor_core::TreeStructure(t).contains(second));
  });
}

// Versions are 32 bits wide. If a slot started again from a low version, keys handed out long ago
// could match a new node, so the slot is given up instead.
TEST_F(TreeModel, ASlotWhoseVersionWouldWrapIsRetired) {
  NodeId node = plain();
  NodeId last_version{0xFFFF'FFFF, node.index};
  tree([&](Tree& t) {
    // Writing the version directly avoids billions of create and detach rounds. From here on the
    // node answers to last_version and no longer to the key in node.
    qor::detail::ArenaProbe<qor_core::NodeArena>::set_version(tree_data(t).nodes, node.index,
                                                              last_version.version);
    EXPECT_TRUE(qor_core::TreeStructure(t).contains(last_version));
    qor_core::TreeStructure(t).detach(last_version);
    EXPECT_FALSE(qor_core::TreeStructure(t).contains(last_version));
  });
  // The next node takes a fresh slot; no key of the retired one ever comes back to life.
  NodeId next = plain();
  EXPECT_NE(next.index, node.index);
  tree([&](Tree& t) {
    for (std::uint32_t version : {0U, 1U, 3U, 0xFFFF'FFFFU}) {
      EXPECT_FALSE(qor_core::TreeStructure(t).contains(NodeId{version, node.index})) << version;
    }
  });
}

// Callers may hold a key longer than its node lives, so each query here answers with false, zero
// or nullopt instead of failing, and reparent refuses to move the node.
TEST_F(TreeModel, QueriesOnAStaleKeyGiveTheirNeutralAnswers) {
  NodeId gone = native("qor.label");
  append(root(), gone);
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(gone); });
  tree([&](Tree& t) {
    EXPECT_FALSE(qor_core::TreeStructure(t).contains(gone));
    EXPECT_EQ(qor_core::TreeStructure(t).child_count(gone), 0U);
    EXPECT_EQ(qor_core::TreeStructure(t).first_child(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).parent(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).kind(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeElementIds(t).element_id(gone), std::nullopt);
    EXPECT_FALSE(qor_core::TreeStructure(t).native_handle(gone).has_value());
    EXPECT_EQ(qor_core::TreeLayout(t).frame(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).node_snapshot(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeAccessibility(t).accessibility(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).inspect_native(gone), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).native_view_under(gone), std::nullopt);
    EXPECT_FALSE(qor_core::TreeStructure(t).reparent(gone, qor_core::TreeStructure(t).root()));
  });
}

// Every row uses the same kind, "qor.x", so differences between the snapshots can come only from
// the type and content of the props.
TEST_F(TreeModel, CreationTakesASnapshotOfThePropsByTheirType) {
  using namespace qor_core;
  // All 64 bits set stands for no selection in the snapshot's index, since 0 is a valid position.
  // The numeric value beside it is then -1.
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  // A type the snapshot code does not know. Its text must not be picked up just because the field
  // looks familiar; the row expects the plain defaults.
  struct OtherProps {
    std::string text = "ignored";
  };
  struct Case {
    const char* name;
    qor::AnyRef props;
    NodeSnapshot expected;
  };
  const LabelProps label{"Hello"};
  const NavMenuProps nav_none{};
  const NavMenuProps nav_two{2};
  const ButtonProps button{"Save", false, true};
  const ToggleProps toggle{true, false};
  const SliderProps slider{0.25, false};
  const TextFieldProps field{"typed", false};
  const ProgressProps spinning{};
  const ProgressProps half{0.5};
  // Index 5 lies past the three options, so the snapshot keeps 5.0 and 5 but its text stays empty.
  // In picker_in, index 1 selects "b", which becomes the text.
  const PickerProps picker_out{{"a", "b", "c"}, 5, true};
  const PickerProps picker_in{{"a", "b", "c"}, 1, false};
  const TextAreaProps area{"lines"};
  const OtherProps other{};
  const std::vector<Case> cases = {
      {"label", label, {"Hello", {}, 0, 0, false, true, false}},
      {"nav menu without selection", nav_none, {"", {}, -1.0, kNone, false, true, false}},
      {"nav menu", nav_two, {"", {}, 2.0, 2, false, true, false}},
      {"button", button, {"Save", {}, 0, 0, true, false, false}},
      {"toggle", toggle, {"", {}, 0, 0, true, false, false}},
      {"slider", slider, {"", {}, 0.25, 0, false, false, false}},
      {"text field", field, {"typed", {}, 0, 0, false, false, false}},
      {"progress without fraction", spinning, {"", {}, 0, 0, true, true, false}},
      {"progress", half, {"", {}, 0.5, 0, false, true, false}},
      {"picker past its options", picker_out, {"", {"a", "b", "c"}, 5.0, 5, false, true, false}},
      {"picker", picker_in, {"b", {"a", "b", "c"}, 1.0, 1, false, false, false}},
      {"text area", area, {"lines", {}, 0, 0, false, true, false}},
      {"other props", other, {"", {}, 0, 0, false, true, false}},
  };
  for (const Case& c : cases) {
    NodeId node = tree([&](Tree& t) {
      return qor_core::TreeStructure(t).create_node("qor.x", c.props, nullptr, {}, false, false,
                                                    {});
    });
    // Reads the snapshot in a separate step after creation, so the values must have been stored
    // with the node.
    EXPECT_EQ(tree([&](Tree& t) { return qor_core::TreeStructure(t).node_snapshot(node); }),
              c.expected)
        << c.name;
  }
}

// The flag, not the kind, decides whether a widget is made: "qor.label" is kept as the kind, yet
// no create call is recorded.
TEST_F(TreeModel, ANodeCreatedWithoutTheNativeFlagHasNoWidget) {
  NodeId node = plain("qor.label");
  EXPECT_TRUE(calls().empty());
  tree([&](Tree& t) {
    EXPECT_FALSE(qor_core::TreeStructure(t).native_handle(node).has_value());
    EXPECT_EQ(qor_core::TreeStructure(t).inspect_native(node), std::nullopt);
    EXPECT_EQ(qor_core::TreeStructure(t).kind(node), std::optional<std::string_view>("qor.label"));
  });
}

// A node needs both a widget and an element id to be reported. The three nodes cover both, widget
// only and id only; the root has a widget too but no report.
TEST_F(TreeModel, ReportsCoverOnlyIdentifiedNativeNodesInArenaOrder) {
  NodeId with_both = native("qor.label");
  NodeId widget_only = native("qor.label");
  NodeId id_only = plain();
  tree([&](Tree& t) {
    // Sets the ids directly in the node data, so this test depends only on what all_nodes reads.
    tree_data(t).node(with_both)->element_id = "greeting";
    tree_data(t).node(id_only)->element_id = "hidden";
    std::vector<qor_core::ElementReport> reports = qor_core::TreeStructure(t).all_nodes();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].element_id, "greeting");
    EXPECT_EQ(reports[0].kind, "qor.label");
  });
  (void)widget_only;
  // widget_only is 3v1 and comes after 2v1 in slot order. Had it been inspected as well, the last
  // call would name it.
  EXPECT_EQ(calls().back(), "inspect 2v1");
}

TEST_F(TreeModel, OperationsWithFixedAnswersLeaveTheBackendAlone) {
  tree([](Tree& t) {
    NodeId root = qor_core::TreeStructure(t).root();
    EXPECT_FALSE(qor_core::TreePlatform(t).native_back());
    EXPECT_TRUE(qor_core::TreeNodeProps(t).transitions_settled());
    EXPECT_EQ(qor_core::TreeWindows(t).native_window_frame(root), std::nullopt);
    EXPECT_EQ(qor_core::TreeCaptures(t).capture_insets(), std::nullopt);
    std::vector<std::uint64_t> arguments;
    // Starts empty so that a callback that never ran (nullopt) differs from one that ran with a
    // null handle.
    std::optional<GObject*> handle;
    // The callback captures locals by reference and has to run before this call returns, because
    // the checks follow at once. The three numbers pass through unchanged and in order.
    qor_core::TreePlatform(t).run_native_callback(
        1, 2, 3, [&](GObject* native, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
          handle = native;
          arguments = {a, b, c};
        });
    EXPECT_EQ(handle, std::optional<GObject*>(nullptr)) << "called with no native handle";
    EXPECT_EQ(arguments, (std::vector<std::uint64_t>{1, 2, 3}));
  });
  EXPECT_TRUE(calls().empty());
}

// Phases 4, 5 and 6 give false; 0 to 3 and 7 to 8 give true. The expectation uses the numeric
// values, so reordering the enumerators changes which phases it covers.
TEST_F(TreeModel, OnlyThreeLifecyclePhasesAreNotDelivered) {
  using qor_core::LifecyclePhase;
  tree([](Tree& t) {
    for (int phase = 0; phase <= 8; ++phase) {
      bool expected = phase < 4 || phase > 6;
      EXPECT_EQ(qor_core::TreeHandlers(t).delivers_phase(static_cast<LifecyclePhase>(phase)),
                expected)
          << phase;
    }
  });
}

// The decode reaches the backend with its request, handle and every byte; the backend answers.
TEST_F(TreeModel, ADecodeIsHandedToTheBackendWhole) {
  tree([](Tree& t) { qor_core::TreeCaptures(t).decode_image(4, 40, qor_core::Bytes(35, 7)); });
  // The last number is the length of the data, 35 bytes, not its content.
  EXPECT_EQ(calls(), (std::vector<std::string>{"decode-image 4 40 35"}));
}

// image_format_support takes no tree: the answer is kept outside it, and reading it makes no
// further backend call.
TEST_F(TreeModel, InstallingATreeAsksItsImageSupportOnce) {
  EXPECT_EQ(qor_core::image_format_support(), (qor_core::ImageFormatSupport{false, false, false}));
  EXPECT_TRUE(calls().empty());  // asked at installation: capability 67 answered 2 there
}

}  // namespace
}  // namespace tree_model_test
