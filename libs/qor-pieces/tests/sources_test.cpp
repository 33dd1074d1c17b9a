/*
 * Checks how bindings carry a source's value into a node of the tree. A test builds a node, binds
 * a source to it, writes the signal behind that source and calls settle() before it looks at the
 * result. It then counts the update lines recorded for the node and, where the content matters,
 * reads the node back from the tree. The counts are cumulative within a test, so an unchanged
 * count shows that a write sent nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/sources/bindings.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::sources_test {
namespace {

using qor_pieces::Source;

class Sources : public PiecesTest {
 protected:
  NodeId label() { return TestLabel("start").build(root()); }
  NodeId progress() {
    return qor_core::add_native_node(root(), "qor.progress", qor_core::ProgressProps{0.5}, {});
  }
  // The space after the name closes the prefix, so the updates of a node 1v1 are not mixed with
  // those of 1v10.
  Calls updates(NodeId node) { return calls_starting("update " + name(node) + " "); }
  // The result is dereferenced at once, so the node must still be in the tree. The snapshot is
  // returned by value and can be used after the tree access has ended.
  qor_core::NodeSnapshot snapshot(NodeId node) {
    return *qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).node_snapshot(node); });
  }
};

// The last argument of the binding is the value already shown, against which the first run
// compares. Then 1.5 clamps to 1.0 and is sent, while 2.0 clamps to the same 1.0 and is dropped,
// because the comparison comes after the clamp.
TEST_F(Sources, AProgressValueIsClampedAndAnEqualClampedValueSendsNothing) {
  const NodeId node = progress();
  auto value = qor_reactive::Signal<double>::create(0.5);
  qor_pieces::bind_progress_value(Source<double>::reactive([value] { return value.get(); }), node,
                                  qor_pieces::clamp_progress(0.5));
  EXPECT_TRUE(updates(node).empty()) << "the first run finds the value the build showed";
  value.set(1.5);
  settle();
  EXPECT_EQ(updates(node).size(), 1U);
  EXPECT_EQ(snapshot(node).value, 1.0);
  value.set(2.0);
  settle();
  EXPECT_EQ(updates(node).size(), 1U) << "2.0 clamps to the 1.0 already sent";
}

TEST_F(Sources, ALinkTextThatGrowsGetsOneRunOverTheWholeText) {
  const NodeId node = label();
  auto text = qor_reactive::Signal<std::string>::create("four");
  qor_core::LabelRun link;
  link.link = "https://example.org/a";
  link.underline = true;
  qor_pieces::bind_link_text(Source<std::string>::reactive([text] { return text.get(); }), node,
                             link);
  text.set("ten bytes!");
  settle();
  EXPECT_EQ(updates(node).size(), 1U);
  EXPECT_EQ(snapshot(node).text, "ten bytes!");
  // The run has to be measured from the new text. An end kept from "four" would be 4 and underline
  // only "ten ", while the new text needs 0 to 10.
  const std::vector<qor_core::LabelRun> runs = qor_pieces::link_runs(link, "ten bytes!");
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].start, 0U);
  EXPECT_EQ(runs[0].end, 10U);
  EXPECT_EQ(runs[0].link, link.link);
  EXPECT_TRUE(runs[0].underline);
}

TEST_F(Sources, AStaticSourceCreatesNoEffect) {
  const NodeId node = label();
  qor_pieces::bind_label_text(Source<std::string>("fixed"), node, qor_core::Font{}, false);
  qor_pieces::bind_button_label(Source<std::string>("fixed"), node);
  qor_pieces::bind_placeholder(Source<std::string>("fixed"), node);
  qor_pieces::bind_progress_value(Source<double>(0.3), node, 0.3);
  Source<std::string>("fixed").bind(node);
  // Disposing the owner would stop effects; with none made, nothing reads or sends anything.
  settle();
  // settle() has given a pending effect its chance to run by now, so an empty record means that
  // none was waiting.
  EXPECT_TRUE(updates(node).empty());
}

// Going from 1 to 2 reruns the function but yields "some" again, so nothing is sent. The label was
// built with "start", yet the first run sends no update either: its text only becomes the one
// later runs compare with.
TEST_F(Sources, ATextThatRecomputesToAnEqualStringSendsNoUpdate) {
  const NodeId node = label();
  auto count = qor_reactive::Signal<int>::create(1);
  qor_pieces::bind_label_text(
      Source<std::string>::reactive([count] { return count.get() > 0 ? "some" : "none"; }), node,
      qor_core::Font{}, false);
  count.set(2);
  settle();
  EXPECT_TRUE(updates(node).empty());
  count.set(0);
  settle();
  EXPECT_EQ(updates(node).size(), 1U);
  EXPECT_EQ(snapshot(node).text, "none");
}

// The text a binding compares with is the one it sent last, whatever its length: a text sent
// once and written again sends nothing, and each real change reaches the tree whole.
TEST_F(Sources, ALabelTextComparesWithTheTextItSentLast) {
  const NodeId node = label();
  auto text = qor_reactive::Signal<std::string>::create("start");
  qor_pieces::bind_label_text(Source<std::string>::reactive([text] { return text.get(); }), node,
                              qor_core::Font{}, false);
  struct Step {
    std::string written;
    // The total since the start of the test, not the count for this step.
    std::size_t updates_after;
  };
  const std::string long_text(100, 'x');
  // The fifth step writes long_text again after "short" and raises the count from 2 to 3: only the
  // last sent text counts, not earlier ones. The empty text is a value like the others, sent once
  // and then skipped.
  const std::vector<Step> steps = {
      {"start", 0}, {long_text, 1}, {long_text, 1}, {"short", 2}, {long_text, 3},
      {"", 4},      {"", 4},        {"start", 5},   {"start", 5},
  };
  for (const Step& step : steps) {
    text.set(step.written);
    settle();
    EXPECT_EQ(updates(node).size(), step.updates_after) << "after \"" << step.written << "\"";
    // Checked even when no update was sent, so a wrongly skipped write would show up here as an
    // old text in the tree.
    EXPECT_EQ(snapshot(node).text, step.written);
  }
}

TEST_F(Sources, AMarkdownLabelSendsTheParsedText) {
  const NodeId node = label();
  auto text = qor_reactive::Signal<std::string>::create("plain");
  // The final true turns on markdown, so the asterisks are parsed away before the text reaches the
  // node.
  qor_pieces::bind_label_text(Source<std::string>::reactive([text] { return text.get(); }), node,
                              qor_core::Font{}, true);
  text.set("**bold** move");
  settle();
  EXPECT_EQ(snapshot(node).text, "bold move");
}

// Both bindings read one source and write to one node, yet each sends its own update. Their first
// runs sent nothing, or the count would be above 2.
TEST_F(Sources, EachTextBindingSendsItsOwnRecord) {
  const NodeId node = label();
  auto text = qor_reactive::Signal<std::string>::create("a");
  auto source = Source<std::string>::reactive([text] { return text.get(); });
  qor_pieces::bind_button_label(source, node);
  qor_pieces::bind_placeholder(source, node);
  text.set("b");
  settle();
  // The button title relayouts the node; the placeholder does not.
  EXPECT_EQ(updates(node).size(), 2U);
}

}  // namespace
}  // namespace qor_pieces_test::sources_test
