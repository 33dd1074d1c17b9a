/*
 * Checks the list of window roots the tree keeps: how windows get on it, how sizes change, and
 * what leaves with them. A window is an ordinary node plus a `WindowRoot` entry holding its size,
 * so the tests look at both separately. The list starts with the root's own entry, which is why
 * the counts are one higher than the windows a test adds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_core/tree_access.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace tree_windows_test {
namespace {

using namespace qor_core;
using Calls = std::vector<std::string>;

class TreeWindows : public qor_core_test::TreeFixture {
 protected:
  // Returns a copy of the list, so it can be inspected after the tree call has ended.
  std::vector<WindowRoot> windows() {
    return tree([](Tree& t) { return tree_data(t).windows; });
  }
};

// Adding a node that is already listed changes nothing: the entry keeps 400 by 300 although the
// second call asks for 500 by 500. Adopting has no such check, so two calls leave two entries for
// the same node.
TEST_F(TreeWindows, AddingListsOnceAndAdoptingListsEveryTime) {
  const NodeId window = plain("qor.container");
  tree([&](Tree& t) {
    qor_core::TreeLayout(t).commit_layout();
    EXPECT_EQ(qor_core::TreeWindows(t).add_window(window, 400, 300), (Size{400, 300}));
    EXPECT_TRUE(tree_data(t).needs_layout);
    tree_data(t).needs_layout = false;
    qor_core::TreeWindows(t).add_window(window, 500, 500);
    EXPECT_FALSE(tree_data(t).needs_layout) << "nothing appended";
  });
  EXPECT_EQ(windows().size(), 2U);
  EXPECT_EQ(windows().back(), (WindowRoot{window, 400, 300}));

  const NodeId adopted = plain("qor.container");
  const GRef<GObject> widget = qor_testing::RecordingBackend::make_widget("content");
  tree([&](Tree& t) {
    EXPECT_TRUE(qor_core::TreeWindows(t).adopt_window_widget(adopted, widget, 10, 20));
    EXPECT_TRUE(qor_core::TreeWindows(t).adopt_window_widget(adopted, widget, 10, 20));
    EXPECT_EQ(qor_core::TreeStructure(t).native_handle(adopted), widget);
    // This key belongs to no node. The call fails and lists nothing, which keeps the total at 4:
    // the root, one added and two adopted.
    EXPECT_FALSE(qor_core::TreeWindows(t).adopt_window_widget(NodeId{3, 999}, widget, 1, 1));
  });
  EXPECT_EQ(windows().size(), 4U);
}

// Layout is asked for only when a listed window really changes size. The same size, or a node that
// isn't listed, just returns the size that was passed in.
TEST_F(TreeWindows, SizingMarksOnlyAListedWindowWhoseSizeChanged) {
  const NodeId window = plain("qor.container");
  const NodeId unlisted = plain("qor.container");
  tree([&](Tree& t) {
    qor_core::TreeWindows(t).add_window(window, 400, 300);
    // Clears the layout request made by adding the window, so that the two calls expected to mark
    // nothing can be checked.
    qor_core::TreeLayout(t).commit_layout();
    tree_data(t).live(window).needs_measure = false;
    EXPECT_EQ(qor_core::TreeWindows(t).set_window_size(window, 400, 300), (Size{400, 300}));
    EXPECT_EQ(qor_core::TreeWindows(t).set_window_size(unlisted, 1, 2), (Size{1, 2}));
    EXPECT_FALSE(tree_data(t).needs_layout);
    EXPECT_FALSE(tree_data(t).live(window).needs_measure);
    qor_core::TreeWindows(t).set_window_size(window, 640, 480);
    EXPECT_TRUE(tree_data(t).needs_layout);
    EXPECT_TRUE(tree_data(t).live(window).needs_measure);
  });
  EXPECT_EQ(windows().back(), (WindowRoot{window, 640, 480}));

  // The default size also goes to the native window.
  const NodeId main = root();
  clear_calls();
  tree([&](Tree& t) { qor_core::TreeWindows(t).set_default_size(main, 1024, 768); });
  EXPECT_EQ(calls(), Calls{"content-size 1v1 1024 768"});
  EXPECT_EQ(windows().front(), (WindowRoot{main, 1024, 768}));
}

// Removing takes the entry off the list but leaves the nodes alive, so the same node can be listed
// again. Discarding also drops the node and its children.
TEST_F(TreeWindows, RemovingKeepsTheSubtreeAndDiscardingDropsIt) {
  const NodeId window = plain("qor.container");
  const NodeId child = native("qor.label");
  append(window, child);
  tree([&](Tree& t) {
    qor_core::TreeWindows(t).add_window(window, 1, 1);
    qor_core::TreeWindows(t).add_window(window, 1, 1);
    qor_core::TreeWindows(t).remove_window(window);
    EXPECT_EQ(tree_data(t).windows.size(), 1U);
    EXPECT_TRUE(qor_core::TreeStructure(t).contains(window));
    EXPECT_TRUE(qor_core::TreeStructure(t).contains(child));
    qor_core::TreeWindows(t).add_window(window, 1, 1);
    qor_core::TreeWindows(t).discard_window(window);
    EXPECT_EQ(tree_data(t).windows.size(), 1U);
    EXPECT_FALSE(qor_core::TreeStructure(t).contains(window));
    EXPECT_FALSE(qor_core::TreeStructure(t).contains(child));
    // Runs a layout once the window's nodes are gone; an exception here would fail the test.
    qor_core::TreeLayout(t).commit_layout();
  });
}

// The root is captured as a window and another node with a widget as a dialog. A node without a
// widget and a key without a node give the same error and log no call.
TEST_F(TreeWindows, CapturesAndFrames) {
  const NodeId dialog = native("qor.container");
  const NodeId bare = plain("qor.container");
  const NodeId main = root();
  clear_calls();
  tree([&](Tree& t) {
    qor_core::TreeCaptures captures(t);
    captures.capture_window(main);
    captures.capture_window(dialog);
    EXPECT_EQ(qor_core::TreeCaptures(t).capture_window(bare).error(), "window is gone");
    EXPECT_EQ(qor_core::TreeCaptures(t).capture_window(NodeId{3, 999}).error(), "window is gone");
    for (NodeId node : {main, dialog, bare})
      EXPECT_EQ(qor_core::TreeWindows(t).native_window_frame(node), std::nullopt);
    // With no window listed the answer stays an error, not a panic.
    qor_core::TreeWindows(t).remove_window(main);
    EXPECT_EQ(qor_core::TreeCaptures(t).capture_window(NodeId{3, 999}).error(), "window is gone");
  });
  EXPECT_EQ(calls(),
            (Calls{"capture-window", "capture-dialog " + std::to_string(dialog.index) + "v1"}));
}

}  // namespace
}  // namespace tree_windows_test
