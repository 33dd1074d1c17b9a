/*
 * Lays out real trees over a recording backend and checks what the tree adds to the layouts:
 * cached measurements, marks, relayout boundaries, mirroring and the moving of widgets. A test
 * creates nodes, appends them, commits, and then reads frames from the tree, "place" lines from
 * the backend's call log, or call counts from a CountingLayout wrapped round the real layout. A
 * change reaches layout through a mark on a node or through a requested pass, and several tests
 * compare the two. Node ids follow creation order, so strings such as "3v1" break when nodes are
 * created in another order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "layout/window_layouts.hpp"
#include "layout_fake_ctx.hpp"
#include "qor/panic.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_testing/counting_layout.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace qor_core::layout_tree_test {
namespace {

using Calls = std::vector<std::string>;

using Counted = qor_testing::CountingLayout;
using qor_testing::RecordingBackend;

// Places every child at one fixed rectangle, mirrored or not.
class FixedPlace final : public Layout {
 public:
  FixedPlace(Rect rect, bool ltr) : rect_(rect), ltr_(ltr) {}
  // Answers with the proposal and never asks its children, so nothing that happens below can
  // change its size.
  Size measure(LayoutCtx&, std::span<const NodeId>, SizeProposal p) const override {
    return {p.width.value_or(0), p.height.value_or(0)};
  }
  // The bounds are ignored, which makes the expected frames independent of where the node itself
  // landed.
  void place(LayoutCtx& ctx, std::span<const NodeId> children, Rect) const override {
    for (NodeId child : children) {
      ltr_ ? ctx.place_child_ltr(child, rect_) : ctx.place_child(child, rect_);
    }
  }
  std::optional<double> baseline(LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }

 private:
  Rect rect_;
  bool ltr_;
};

// The helpers wrap single tree operations, each in its own call of the fixture's tree(). Tests
// that need several operations in one visit call tree() themselves.
class LayoutTree : public qor_core_test::TreeFixture {
 protected:
  // Creates the node without attaching it; the test appends it where it wants it. The kind is just
  // a string here: whether the node has a widget is decided by the native flag.
  NodeId node(std::string_view kind, SharedLayout layout, bool native, bool boundary = false,
              LayoutHints hints = {}, qor::AnyRef props = LabelProps{}) {
    return tree([&](Tree& t) {
      return qor_core::TreeStructure(t).create_node(kind, props, std::move(layout), hints, native,
                                                    boundary, {});
    });
  }
  // A native leaf, whose size comes from the backend's script for its text.
  NodeId label(std::string text) {
    return node("qor.label", std::make_shared<LeafLayout>(), true, false, {},
                LabelProps{std::move(text)});
  }
  void commit() {
    tree([](Tree& t) { qor_core::TreeLayout(t).commit_layout(); });
  }
  std::optional<Rect> frame(NodeId id) {
    return tree([&](Tree& t) { return qor_core::TreeLayout(t).frame(id); });
  }
  // Defined further down, after the header that declares LayoutPass.
  Size measure(NodeId id, SizeProposal proposal);
  // Filters the call log, which grows until clear_calls, so a later answer still holds the earlier
  // placements.
  Calls placements() const {
    Calls out;
    for (const std::string& line : calls()) {
      if (line.rfind("place ", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

}  // namespace
}  // namespace qor_core::layout_tree_test

// The pass's own measuring, as a layout's context reaches it.
#include "layout/layout_pass.hpp"
#include "qor_core/layout_settings.hpp"

namespace qor_core::layout_tree_test {
namespace {

// Measures outside a commit, so a node needs no parent for it. The node's cache is used and filled
// as in a normal pass.
Size LayoutTree::measure(NodeId id, SizeProposal proposal) {
  return tree([&](Tree& t) { return LayoutPass(t).measure_node(id, proposal); });
}

TEST_F(LayoutTree, CacheKeysAtATenthOfAPixel) {
  auto counted = std::make_shared<Counted>(std::make_shared<ProposalLayout>());
  const NodeId n = node("qor.layout", counted, false);
  // Both widths round to 100.0, so the second call finds the entry of the first and gets its
  // answer, 100.04, rather than its own width.
  measure(n, {100.04, std::nullopt});
  EXPECT_EQ(measure(n, {100.0, std::nullopt}), (Size{100.04, 0}));
  EXPECT_EQ(counted->measures, 1);

  // Four distinct proposals fill the cache; a fifth restarts it with one entry.
  for (double w : {1.0, 2.0, 3.0}) measure(n, {w, std::nullopt});
  EXPECT_EQ(counted->measures, 4);
  // Still a hit: the cache holds 100, 1, 2 and 3, so the count stays at 4.
  measure(n, {100.0, std::nullopt});
  EXPECT_EQ(counted->measures, 4);
  // The fifth proposal drops the four entries and stores only its own.
  measure(n, {5.0, std::nullopt});
  tree([&](Tree& t) { EXPECT_EQ(tree_data(t).node(n)->measure_cache.size(), 1U); });
  measure(n, {100.0, std::nullopt});
  // One measurement for 5 and another for 100, whose entry went with the restart: 4 + 2 = 6.
  EXPECT_EQ(counted->measures, 6);

  // Hostile proposals share the keys of 0 and of "absent" without anything undefined.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The layout answers 0 both for the NaN and for the negative length, so the cached answer is
  // finite as well.
  EXPECT_EQ(measure(n, {nan, -5.0}), (Size{0, 0}));
  EXPECT_EQ(measure(n, {1e30, std::nullopt}), (Size{1e30, 0}));
  // The order of these two calls matters. With the absent proposal first, its own answer of 0
  // would be stored and then handed to 1e30. The 0 entry above has a different key and stays out
  // of the way.
  EXPECT_EQ(measure(n, {std::nullopt, std::nullopt}), (Size{1e30, 0})) << "same key as 1e30";
}

TEST_F(LayoutTree, MarkingEmptiesTheCacheAndForcesAMeasure) {
  auto counted = std::make_shared<Counted>(std::make_shared<ProposalLayout>());
  const NodeId n = node("qor.layout", counted, false);
  measure(n, {10.0, 10.0});
  // Sets the flag by hand and leaves the cache entry in place, so only the flag can cause the
  // second measurement. A real mark would empty the cache too and hide the difference.
  tree([&](Tree& t) { tree_data(t).node(n)->needs_measure = true; });
  measure(n, {10.0, 10.0});
  EXPECT_EQ(counted->measures, 2) << "needs_measure bypasses a matching entry";
  tree([&](Tree& t) {
    EXPECT_TRUE(qor_core::TreeLayout(t).mark_needs_layout(n));
    EXPECT_EQ(tree_data(t).node(n)->measure_cache.size(), 0U);
    // No node has this id, and the mark reports that by returning false.
    EXPECT_FALSE(qor_core::TreeLayout(t).mark_needs_layout(NodeId{3, 999}));
    EXPECT_TRUE(tree_data(t).needs_layout);
  });
}

TEST_F(LayoutTree, ARelayoutBoundaryKeepsAncestorsFromBeingMeasured) {
  // Each layout has its own counter, which shows exactly which of the three was asked again.
  auto column = std::make_shared<Counted>(std::make_shared<StackLayout>(0, 0, false));
  auto row = std::make_shared<Counted>(std::make_shared<StackLayout>(0, 0, true));
  auto sibling = std::make_shared<Counted>(std::make_shared<StackLayout>(0, 0, true));
  const NodeId col = node("qor.layout", column, false);
  const NodeId r = node("qor.layout", row, false, /*boundary=*/true);
  const NodeId other = node("qor.layout", sibling, false, /*boundary=*/true);
  const NodeId text = label("hello");
  append(root(), col);
  append(col, r);
  append(col, other);
  append(r, text);
  append(other, label("world"));
  commit();
  // Counts from the first commit, taken because a single pass may measure a node more than once.
  // The checks below look at the growth since then.
  const int column_before = column->measures;
  const int row_before = row->measures;
  const int sibling_before = sibling->measures;

  tree([&](Tree& t) {
    qor_core::TreeLayout(t).mark_needs_layout(text);
    // The row is a boundary, so the need to measure stops there. The column above it is only
    // flagged for placing.
    EXPECT_FALSE(tree_data(t).node(col)->needs_measure);
    EXPECT_TRUE(tree_data(t).node(col)->needs_place);
    qor_core::TreeLayout(t).commit_layout();
  });
  EXPECT_EQ(column->measures, column_before) << "above the boundary: untouched";
  // The count is still the one placement of the first commit.
  EXPECT_EQ(column->places, 1) << "the row answers as before, so its siblings stay put";
  // The flag is cleared although the column was not placed again; left standing, it would be
  // carried into the next pass.
  tree([&](Tree& t) { EXPECT_FALSE(tree_data(t).node(col)->needs_place); });
  EXPECT_EQ(row->measures, row_before + 1) << "the boundary itself is measured again";
  EXPECT_EQ(sibling->measures, sibling_before);
}

// A column of boundary rows (label + button), one row holding a nested boundary and one aligned
// by baseline; each case changes texts, marks nodes or moves them, and the relayout must land
// every node where a layout from nothing puts it.
TEST_F(LayoutTree, RelayoutOfMarkedBoundariesMatchesAFullLayout) {
  // The nodes the cases change or compare. The labels are the first ones in their rows, the ones
  // that fill the width.
  struct Rows {
    NodeId column;
    std::vector<NodeId> rows;
    std::vector<NodeId> labels;
    NodeId nested_label;
    NodeId baseline_label;  // in a boundary whose row asks it for a baseline
    // Counts how often the column itself places its rows.
    std::shared_ptr<Counted> column_layout;
  };
  // Builds the same tree on each call, so the frames of two builds can be compared by position in
  // the list although the node ids differ.
  const auto build = [&] {
    Rows b;
    b.column_layout = std::make_shared<Counted>(std::make_shared<StackLayout>(4, 0, false));
    b.column = node("qor.layout", b.column_layout, false);
    append(root(), b.column);
    for (int i = 0; i < 4; ++i) {
      // Only the last row aligns by baseline, since a row that does so also asks its children for
      // something besides their size.
      const std::uint8_t align = i == 3 ? StackAlignment::kBaseline : StackAlignment::kCenter;
      const NodeId row =
          node("qor.layout", std::make_shared<StackLayout>(8, align, true), false, true);
      const NodeId text = node("qor.label", std::make_shared<LeafLayout>(), true, false,
                               {.fill_width = true}, LabelProps{"short"});
      append(b.column, row);
      append(row, text);
      append(row, label("short"));
      b.rows.push_back(row);
      b.labels.push_back(text);
    }
    // A boundary inside a boundary: a mark on the nested label meets this one first and the row
    // after it.
    const NodeId inner =
        node("qor.layout", std::make_shared<StackLayout>(0, 0, false), false, true);
    b.nested_label = label("short");
    append(b.rows[1], inner);
    append(inner, b.nested_label);
    const NodeId by_baseline =
        node("qor.layout", std::make_shared<StackLayout>(0, 0, false), false, true);
    b.baseline_label = label("short");
    append(b.rows[3], by_baseline);
    append(by_baseline, b.baseline_label);
    return b;
  };
  // Writes the text straight to the widget. The tree does not hear of that, so the mark has to
  // follow by hand.
  const auto set_text = [&](NodeId id, const char* text) {
    tree([&](Tree& t) {
      RecordingBackend::set_text(qor_core::TreeStructure(t).native_handle(id)->get(), text);
      qor_core::TreeLayout(t).mark_needs_layout(id);
    });
  };
  // The last field says whether the column has to place its rows again, which it should only do
  // when a row changes size or goes away.
  struct Case {
    const char* name;
    std::function<void(const Rows&)> change;
    bool column_placed_again;
  };
  const std::vector<Case> cases{
      {"same size", [&](const Rows& b) { set_text(b.labels[0], "same"); }, false},
      {"two rows, same size",
       [&](const Rows& b) {
         // Two marked rows in one round, neither of which changes its size.
         set_text(b.labels[0], "same");
         set_text(b.labels[2], "same");
       },
       false},
      {"nested boundary, same size", [&](const Rows& b) { set_text(b.nested_label, "same"); },
       false},
      {"taller", [&](const Rows& b) { set_text(b.labels[0], "taller"); }, true},
      {"nested boundary, taller", [&](const Rows& b) { set_text(b.nested_label, "taller"); }, true},
      {"one same, one taller",
       [&](const Rows& b) {
         // The lower row is marked first and keeps its size, while the one above it grows and
         // pushes it down. Its frame has to be right for both reasons at once.
         set_text(b.labels[2], "same");
         set_text(b.labels[1], "taller");
       },
       true},
      {"row aligned by baseline", [&](const Rows& b) { set_text(b.labels[3], "same"); }, false},
      // Its row asked it for a baseline, which is not recorded, so the row is asked again.
      {"boundary asked for a baseline", [&](const Rows& b) { set_text(b.baseline_label, "same"); },
       false},
      {"row detached",
       [&](const Rows& b) {
         // The marked row stays and another one leaves, so the column has to close the gap
         // whatever the marked row answers.
         set_text(b.labels[0], "same");
         tree([&](Tree& t) { qor_core::TreeStructure(t).detach(b.rows[2]); });
       },
       true},
  };
  // "short" and "same" have equal sizes, so that change marks nodes without altering an answer.
  // "taller" goes from 20 to 50 high and moves the rows below it.
  script().text_sizes["short"] = {40, 20};
  script().text_sizes["same"] = {40, 20};
  script().text_sizes["taller"] = {40, 50};
  // The frames after the change, laid out from the marks or (as the reference) with every node
  // placed from the window root.
  const auto frames_after = [&](const Case& c, bool from_root, int* column_places) {
    const Rows b = build();
    commit();
    // Taken after the first commit, so only placements caused by the change are counted.
    const int places_before = b.column_layout->places;
    c.change(b);
    // The reference run makes the same change with the same marks and then asks for a full pass on
    // top.
    if (from_root) tree([](Tree& t) { qor_core::TreeLayout(t).request_layout(); });
    commit();
    *column_places = b.column_layout->places - places_before;
    // Both runs collect their nodes in this fixed order. The frames are optional, so a detached
    // row without one can still be compared.
    std::vector<NodeId> all{b.column, b.nested_label, b.baseline_label};
    all.insert(all.end(), b.rows.begin(), b.rows.end());
    all.insert(all.end(), b.labels.begin(), b.labels.end());
    std::vector<std::optional<Rect>> frames;
    for (NodeId id : all) frames.push_back(frame(id));
    // The root lays out its first child, so an old column left in place would keep the next build
    // from being laid out. The commit after it settles the removal before new nodes arrive.
    tree([&](Tree& t) { qor_core::TreeStructure(t).detach(b.column); });
    commit();
    return frames;
  };
  // Each case is built and changed twice, once laid out from the marks and once from the root, and
  // the two lists of frames must be equal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int places = 0;
    int reference_places = 0;
    const auto relaid = frames_after(c, false, &places);
    EXPECT_EQ(relaid, frames_after(c, true, &reference_places));
    // Only the run from marks is judged here. A requested pass places the column whatever the
    // change was.
    EXPECT_EQ(places > 0, c.column_placed_again);
  }
}

// A label grows inside a boundary that sits in a plain section of a column: the section and the
// column measure again, so the label's neighbour moves down instead of being overlapped.
TEST_F(LayoutTree, AGrowingBoundaryLaysOutFromAnAncestorWhoseAnswersHold) {
  script().text_sizes["short"] = {40, 20};
  script().text_sizes["taller"] = {40, 50};
  // The box is the boundary round the growing label, and the section is the plain node round the
  // box. The column and the section count their calls.
  struct Built {
    NodeId column_node;
    NodeId grows;
    NodeId box;
    NodeId section;
    NodeId neighbour;
    std::shared_ptr<Counted> column;
    std::shared_ptr<Counted> section_layout;
  };
  // `fixed_frame`: the section sits in a boundary whose size never depends on its content.
  const auto build = [&](bool fixed_frame) {
    // The tree is column, section, box, label, with a neighbour at the end of the column. With a
    // fixed frame, a holder goes between the column and the section.
    Built b;
    b.column = std::make_shared<Counted>(std::make_shared<StackLayout>(0, 0, false));
    b.section_layout = std::make_shared<Counted>(std::make_shared<StackLayout>(0, 0, false));
    const NodeId column = node("qor.layout", b.column, false);
    b.column_node = column;
    b.section = node("qor.layout", b.section_layout, false);
    b.box = node("qor.layout", std::make_shared<StackLayout>(0, 0, false), false, true);
    b.grows = label("short");
    b.neighbour = label("short");
    append(root(), column);
    NodeId holder = column;
    if (fixed_frame) {
      // The holder is a boundary and its layout answers from the proposal alone, so growth inside
      // it cannot change what the column sees.
      holder =
          node("qor.layout", std::make_shared<FixedPlace>(Rect{0, 0, 100, 200}, true), false, true);
      append(column, holder);
    }
    append(holder, b.section);
    append(b.section, b.box);
    append(b.box, b.grows);
    append(column, b.neighbour);
    commit();
    return b;
  };
  // Changes the text, marks and commits in one visit to the tree.
  const auto grow = [&](NodeId label) {
    tree([&](Tree& t) {
      RecordingBackend::set_text(qor_core::TreeStructure(t).native_handle(label)->get(), "taller");
      qor_core::TreeLayout(t).mark_needs_layout(label);
      qor_core::TreeLayout(t).commit_layout();
    });
  };

  const Built in_column = build(false);
  // The label starts 20 high, so the neighbour begins at 20. This is asserted first so that the
  // move to 50 below means something.
  ASSERT_EQ(frame(in_column.neighbour), (Rect{0, 20, 40, 20}));
  // The box now answers 50 instead of 20. Starting again at the box alone would leave the section
  // 20 high and the neighbour at 20, under the label.
  grow(in_column.grows);
  EXPECT_EQ(frame(in_column.box), (Rect{0, 0, 40, 50}));
  EXPECT_EQ(frame(in_column.section), (Rect{0, 0, 40, 50}));
  EXPECT_EQ(frame(in_column.neighbour), (Rect{0, 50, 40, 20})) << "below the grown label";
  // Frees the root's first place for the next build.
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(in_column.column_node); });
  commit();

  const Built framed = build(true);
  const int column_places = framed.column->places;
  const int section_places = framed.section_layout->places;
  grow(framed.grows);
  // The section is placed exactly once more, because its content changed size and the holder's
  // answer did not.
  EXPECT_EQ(framed.section_layout->places, section_places + 1);
  EXPECT_EQ(frame(framed.box), (Rect{0, 0, 40, 50}));
  // The growth ends at the holder, so the column has nothing new to place.
  EXPECT_EQ(framed.column->places, column_places) << "the fixed frame answers as before";
}

TEST_F(LayoutTree, CommitTwiceDoesTheWorkOnce) {
  auto counted = std::make_shared<Counted>(std::make_shared<StackLayout>(0, 0, false));
  const NodeId col = node("qor.layout", counted, false);
  append(root(), col);
  append(col, label("a"));
  commit();
  // The log is not cleared between the commits, so equal lists mean that the second one placed no
  // widget.
  const Calls first = placements();
  commit();
  EXPECT_EQ(counted->places, 1);
  EXPECT_EQ(placements(), first);
  // The column, 2v1, has no widget and leaves no line. The label is 100 x 20, the size the backend
  // gives a text without a scripted one.
  EXPECT_EQ(first, (Calls{"place 3v1 0 0 100 20"}));
}

// Setting the root size asks for a layout only when the size differs from the stored one.
TEST_F(LayoutTree, RootSize) {
  tree([](Tree& t) {
    // Clears the mark left by building the tree; otherwise the first EXPECT_FALSE could not hold.
    qor_core::TreeLayout(t).commit_layout();
    EXPECT_EQ(qor_core::TreeLayout(t).set_root_size(kWindowWidth, kWindowHeight),
              (Size{kWindowWidth, kWindowHeight}));
    EXPECT_FALSE(tree_data(t).needs_layout) << "the stored size changes nothing";
    EXPECT_EQ(qor_core::TreeLayout(t).set_root_size(500, 400), (Size{500, 400}));
    EXPECT_TRUE(tree_data(t).needs_layout);
    qor_core::TreeLayout(t).commit_layout();
    EXPECT_EQ(qor_core::TreeLayout(t).frame(qor_core::TreeStructure(t).root()),
              (Rect{0, 0, 500, 400}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qor_core::TreeLayout(t).set_root_size(nan, 400);
    EXPECT_TRUE(tree_data(t).needs_layout);
    qor_core::TreeLayout(t).commit_layout();
    // The same NaN once more. A comparison with NaN is never equal, so each such call asks for a
    // layout again, even right after a commit.
    qor_core::TreeLayout(t).set_root_size(nan, 400);
    EXPECT_TRUE(tree_data(t).needs_layout) << "NaN never equals the stored NaN";
  });
  // Comes last because the steps above need the window. Without one there is no root size to set,
  // and the call panics.
  tree([](Tree& t) { tree_data(t).windows.clear(); });
  EXPECT_THROW(tree([](Tree& t) { qor_core::TreeLayout(t).set_root_size(1, 1); }), qor::Panic);
}

// A parent 200 wide places its child at x = 10, width 30. Mirrored, that is 200 - 10 - 30 = 160;
// through place_child_ltr it stays at 10.
TEST_F(LayoutTree, RightToLeftMirrorsPlaceChildOnly) {
  set_layout_direction(true);
  for (const bool ltr : {false, true}) {
    const NodeId parent =
        node("qor.layout", std::make_shared<FixedPlace>(Rect{10, 0, 30, 20}, ltr), false);
    const NodeId child = node("qor.layout", std::make_shared<ProposalLayout>(), false);
    append(root(), parent);
    append(parent, child);
    tree([&](Tree& t) {
      // Drops the parent of the round before, so that the new one is the root's first child.
      qor_core::TreeStructure(t).set_children(qor_core::TreeStructure(t).root(), {parent});
      qor_core::TreeLayout(t).set_root_size(200, 100);
      qor_core::TreeLayout(t).request_layout();
      qor_core::TreeLayout(t).commit_layout();
    });
    // The root's first-child layout places the parent at its measured 200 x 100.
    EXPECT_EQ(frame(child), (Rect{ltr ? 10.0 : 160.0, 0, 30, 20})) << ltr;
  }
}

// The badge sits in the bottom trailing corner of a 100 x 50 overlay: x = 100 - 20 = 80 and y = 50
// - 10 = 40. Right to left the trailing edge is the left one, so x becomes 0 and y stays.
TEST_F(LayoutTree, OverlayAlignsToTheTrailingEdgeRightToLeft) {
  for (const bool rtl : {false, true}) {
    set_layout_direction(rtl);
    const NodeId frame_node = node("qor.layout", std::make_shared<FrameLayout>(100.0, 50.0), false);
    const NodeId overlay = node("qor.layout", std::make_shared<OverlayLayout>(false, 8), false);
    const NodeId badge = node("qor.layout", std::make_shared<FrameLayout>(20.0, 10.0), false);
    tree([&](Tree& t) {
      qor_core::TreeStructure structure(t);
      // Empties the root first, so each direction is laid out with nodes that carry nothing over
      // from the other.
      structure.set_children(qor_core::TreeStructure(t).root(), {});
      structure.append_child(qor_core::TreeStructure(t).root(), frame_node);
      structure.append_child(frame_node, overlay);
      structure.append_child(overlay, badge);
      qor_core::TreeLayout(t).set_root_size(100, 50);
      qor_core::TreeLayout(t).commit_layout();
    });
    EXPECT_EQ(frame(badge), (Rect{rtl ? 0.0 : 80.0, 40, 20, 10})) << rtl;
  }
}

// A frame is relative to the nearest ancestor that has a widget, so nodes without one add their
// own offset to those of their children.
TEST_F(LayoutTree, LayoutOnlyNodesPassTheirPositionDown) {
  const NodeId outer = node("qor.layout", std::make_shared<PaddingLayout>(7, 9, 0, 0), false);
  const NodeId group =
      node("qor.layout", std::make_shared<FixedPlace>(Rect{5, 5, 10, 10}, true), false);
  const NodeId widget =
      node("qor.container", std::make_shared<FixedPlace>(Rect{5, 5, 4, 4}, true), true);
  const NodeId inner = node("qor.layout", std::make_shared<ProposalLayout>(), false);
  append(root(), outer);
  append(outer, group);
  append(group, widget);
  append(widget, inner);
  commit();
  // The first padding value goes to the top and the second to the left, so the group starts at (9,
  // 7) and loses that much of the window's size.
  EXPECT_EQ(frame(group), (Rect{9, 7, kWindowWidth - 9, kWindowHeight - 7}));
  // The group has no widget, so its origin is added: 9 + 5 = 14 and 7 + 5 = 12.
  EXPECT_EQ(frame(widget), (Rect{14, 12, 10, 10}));
  // A node with a widget gives its children the origin (0, 0).
  EXPECT_EQ(frame(inner), (Rect{5, 5, 4, 4}));
}

TEST_F(LayoutTree, WidgetsMoveOnlyPastAQuarterPixel) {
  // Exactly a quarter pixel either way still counts as unmoved; 0.26 is the first value tried
  // beyond it.
  const struct {
    double dx;
    bool moves;
  } cases[] = {{0.25, false}, {-0.25, false}, {0.26, true}, {0.0, false}};
  std::vector<std::pair<std::uint64_t, TreeEvent>> observed;
  // Collects the posted events. It captures a local vector by reference, so it is taken out again
  // at the end of the test.
  set_event_observer(qor::share_fn<void(std::uint64_t, const TreeEvent&)>(
      [&](std::uint64_t target, const TreeEvent& event) { observed.emplace_back(target, event); }));
  for (const auto& c : cases) {
    observed.clear();
    const NodeId parent =
        node("qor.layout", std::make_shared<FixedPlace>(Rect{10, 10, 50, 50}, true), false);
    const NodeId canvas = node("qor.canvas", std::make_shared<ProposalLayout>(), true);
    tree([&](Tree& t) {
      qor_core::TreeStructure structure(t);
      structure.set_children(qor_core::TreeStructure(t).root(), {});
      structure.append_child(qor_core::TreeStructure(t).root(), parent);
      structure.append_child(parent, canvas);
      qor_core::TreeLayout(t).commit_layout();
    });
    // Each round creates a new canvas, so the id in the expected line is put together from its
    // index.
    EXPECT_EQ(placements().back(), "place " + std::to_string(canvas.index) + "v1 10 10 50 50");
    tree([&](Tree& t) {
      ASSERT_EQ(observed.size(), 1U) << "the first size is posted";
      EXPECT_EQ(observed[0].first, canvas.bits());
      // Placed again as if its parent had moved by dx.
      clear_calls();
      // The offset goes into both x and the height, so one call tests the threshold for moving the
      // widget and for posting a resize.
      LayoutPass(t).place_node(canvas, {10 + c.dx, 10, 50, 50 + c.dx}, false, 0, 0);
      const auto queued = tree_state().pending_work.borrow()->size();
      // The event from the first commit has already left the queue, so the count shows only what
      // this placement added.
      EXPECT_EQ(queued, c.moves ? 1U : 0U) << c.dx;
      if (queued == 1) {
        const PendingWork& work = tree_state().pending_work.borrow()->back();
        EXPECT_EQ(work.target, canvas.bits());
        EXPECT_EQ(work.event.kind(), qor_core::EventKind::Resized);
        EXPECT_EQ(work.event, (TreeEvent{TreeEvent::Resized{50, 50 + c.dx}}));
      }
      // The stored frame takes the exact new values even when the widget is left where it was.
      EXPECT_EQ(qor_core::TreeLayout(t).frame(canvas), (Rect{10 + c.dx, 10, 50, 50 + c.dx}));
    });
    EXPECT_EQ(placements().size(), c.moves ? 1U : 0U) << c.dx;
  }
  // The observer refers to the vector above, which goes away with this function.
  set_event_observer(nullptr);
}

TEST_F(LayoutTree, TextMeasuresFromTheBackend) {
  script().text_sizes["Save"] = {42, 18};
  const NodeId row = node("qor.layout", std::make_shared<StackLayout>(8, 1, true), false);
  const NodeId save = label("Save");
  const NodeId other = label("Something longer");
  append(root(), row);
  append(row, save);
  append(row, other);
  commit();
  // The row is as high as its tallest child, 20, so the 18 high text is centred at y = 1. The
  // second label follows at 42 + 8 = 50 and, with no scripted size, is 100 x 20.
  EXPECT_EQ(frame(save), (Rect{0, 1, 42, 18}));
  EXPECT_EQ(frame(other), (Rect{50, 0, 100, 20}));
}

TEST_F(LayoutTree, RemovedWidgetsAreReleasedAfterThePass) {
  const NodeId text = label("bye");
  append(root(), text);
  commit();
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(text); });
  // Cleared after the detach and before the commit. A widget released during the detach would be
  // missing from the list below and fail the test.
  clear_calls();
  commit();
  EXPECT_EQ(calls(), (Calls{"named qor.label 2v1", "unmount 2v1"}));
}

// All 36 pairs run on one tree, so each size is also laid out over the cached answers and frames
// that the pair before it left.
TEST_F(LayoutTree, HostileRootSizesGiveFiniteFrames) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           -5.0,
                           1e308,
                           std::numeric_limits<double>::max()};
  const NodeId col = node("qor.layout", std::make_shared<StackLayout>(10, 1, false), false);
  const NodeId pad = node("qor.layout", std::make_shared<PaddingLayout>(8, 8, 8, 8), false);
  const NodeId scroll =
      node("qor.scroll", std::make_shared<ScrollLayout>(Orientation::Vertical), true);
  const NodeId text = label("text");
  append(root(), col);
  append(col, pad);
  append(pad, scroll);
  append(scroll, text);
  for (double w : values) {
    for (double h : values) {
      tree([&](Tree& t) {
        qor_core::TreeLayout(t).set_root_size(w, h);
        qor_core::TreeLayout(t).commit_layout();
        for (NodeId id : {qor_core::TreeStructure(t).root(), col, pad, scroll, text}) {
          // Every node in the chain must have a frame by now, since the optional is read without a
          // check.
          const Rect r = *qor_core::TreeLayout(t).frame(id);
          EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                      std::isfinite(r.height) && r.width >= 0 && r.height >= 0)
              << w << " x " << h;
        }
      });
    }
  }
}

TEST_F(LayoutTree, PlacementTransitions) {
  const NodeId parent =
      node("qor.layout", std::make_shared<FixedPlace>(Rect{0, 0, 10, 10}, true), false);
  const NodeId widget = node("qor.container", std::make_shared<ProposalLayout>(), true);
  append(root(), parent);
  append(parent, widget);
  tree([&](Tree& t) {
    // The transition is on the parent, which has no widget; it is the child's widget that moves
    // animated. Writing the field directly does not keep the tree's count of transitions up to
    // date, so the next line sets it.
    tree_data(t).node(parent)->transition = Transition{1, 0.2};
    tree_data(t).transition_count = 1;
    qor_core::TreeLayout(t).commit_layout();
  });
  EXPECT_EQ(placements(), (Calls{"place 3v1 0 0 10 10 animated"}));
  // The parent keeps its transition, yet the next move is recorded as a plain one while motion is
  // reduced.
  set_system_reduce_motion(true);
  tree([&](Tree& t) {
    clear_calls();
    LayoutPass(t).place_node(widget, {5, 5, 10, 10}, false, 0, 0);
  });
  EXPECT_EQ(placements(), (Calls{"place 3v1 5 5 10 10"}));
}

}  // namespace
}  // namespace qor_core::layout_tree_test

namespace qor_core::layout_tree_test {
namespace {

TEST_F(LayoutTree, ModalLayerCentresItsSheet) {
  NodeId built;
  int builds = 0;
  // The callback receives the sheet's node and fills it. The counter checks that it runs exactly
  // once.
  const NodeId layer = build_modal_layer(root(), false, [&](NodeId sheet) {
    built = sheet;
    ++builds;
    append(sheet, label("inside"));
  });
  tree([&](Tree& t) {
    qor_core::TreeLayout(t).set_root_size(1000, 800);
    qor_core::TreeLayout(t).commit_layout();
    const Node& l = *tree_data(t).node(layer);
    EXPECT_EQ(l.kind, "qor.container");
    EXPECT_TRUE(l.relayout_boundary);
    EXPECT_TRUE(l.layout_hints.fill_width && l.layout_hints.fill_height);
    // The first child covers the whole window and the second is the sheet the callback was given.
    // The layer and the sheet are boundaries, but the covering child is not.
    ASSERT_EQ(l.children.size(), 2U);
    EXPECT_EQ(l.children[1], built);
    EXPECT_FALSE(tree_data(t).node(l.children[0])->relayout_boundary);
    EXPECT_TRUE(tree_data(t).node(built)->relayout_boundary);
    EXPECT_EQ(qor_core::TreeLayout(t).frame(l.children[0]), (Rect{0, 0, 1000, 800}));
    // The sheet is 640 x 620 and centred: (1000 - 640) / 2 = 180 and (800 - 620) / 2 = 90.
    EXPECT_EQ(qor_core::TreeLayout(t).frame(built), (Rect{180, 90, 640, 620}));
  });
  EXPECT_EQ(builds, 1);
}

}  // namespace
}  // namespace qor_core::layout_tree_test

namespace qor_core::layout_tree_test {
namespace {

TEST_F(LayoutTree, MarkedPassesKeepUnchangedSubtreesAndRequestedOnesPlaceAll) {
  using Cover = test_support::WithTrivialMeasure<SharedSizeLayout>;
  // The layout and this test share the cell, so writing to it changes the page's size without any
  // node being marked.
  auto size = std::make_shared<qor::BorrowCell<std::optional<Size>>>(Size{30, 40});
  const NodeId column = node("qor.layout", std::make_shared<StackLayout>(0, 0, false), false);
  const NodeId cover =
      node("qor.layout", std::make_shared<Cover>(size), false, false, {.fill_height = true});
  const NodeId page = node("qor.layout", std::make_shared<ProposalLayout>(), false);
  auto other = std::make_shared<Counted>(std::make_shared<FrameLayout>(10.0, 10.0));
  const NodeId sibling = node("qor.layout", other, false);
  const NodeId changed = label("changes");
  append(root(), column);
  append(column, cover);
  append(cover, page);
  append(column, sibling);
  append(column, changed);
  commit();
  ASSERT_EQ(frame(page), (Rect{0, 0, 30, 40}));
  const int sibling_places = other->places;

  // A marked label: the sibling lands where it was and keeps its subtree.
  tree([&](Tree& t) {
    // The text is still the same, so the label answers as before and the column finds no reason to
    // place its sibling's subtree again.
    qor_core::TreeLayout(t).mark_needs_layout(changed);
    qor_core::TreeLayout(t).commit_layout();
  });
  EXPECT_EQ(other->places, sibling_places);

  // A size decided outside layout needs a requested pass, which places every node.
  *size->borrow_mut() = Size{50, 60};
  tree([&](Tree& t) {
    qor_core::TreeLayout(t).request_layout();
    qor_core::TreeLayout(t).commit_layout();
  });
  // The page takes the new size from the cell, and the sibling is placed once more although
  // nothing about it changed.
  EXPECT_EQ(frame(page), (Rect{0, 0, 50, 60}));
  EXPECT_EQ(other->places, sibling_places + 1);
}

}  // namespace
}  // namespace qor_core::layout_tree_test
