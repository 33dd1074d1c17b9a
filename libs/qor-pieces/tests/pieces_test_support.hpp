#pragma once
// Helpers of the piece tests: a label leaf, a probe whose layout records the proposals it gets,
// and a headless fixture that names nodes as the recording backend names their widgets.

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_testing/headless_app.hpp"

namespace qor_pieces_test {

using qor_core::NodeId;

// A "qor.label" leaf; the recording backend measures it 100 by 20 unless told otherwise.
class TestLabel : public qor_pieces::Decoratable<TestLabel> {
 public:
  explicit TestLabel(std::string text) : text_(std::move(text)) {}
  NodeId build(NodeId parent) && {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{std::move(text_)},
                                     {});
  }

 private:
  std::string text_;
};

// Measures as a fixed size and records every proposal it is asked about.
class ProbeLayout final : public qor_core::Layout {
 public:
  explicit ProbeLayout(qor_core::Size size) : size_(size) {}
  qor_core::Size measure(qor_core::LayoutCtx&, std::span<const NodeId>,
                         qor_core::SizeProposal proposal) const override {
    proposals.push_back(proposal);
    return size_;
  }
  void place(qor_core::LayoutCtx&, std::span<const NodeId>, qor_core::Rect) const override {}
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
  bool was_proposed_width(std::optional<double> width) const {
    return std::any_of(proposals.begin(), proposals.end(),
                       [&](const qor_core::SizeProposal& p) { return p.width == width; });
  }
  mutable std::vector<qor_core::SizeProposal> proposals;

 private:
  qor_core::Size size_;
};

class Probe : public qor_pieces::Decoratable<Probe> {
 public:
  explicit Probe(std::shared_ptr<ProbeLayout> layout) : layout_(std::move(layout)) {}
  NodeId build(NodeId parent) && { return qor_core::add_layout_node(parent, layout_, {}, 0); }

 private:
  std::shared_ptr<ProbeLayout> layout_;
};

class PiecesTest : public qor_testing::HeadlessApp {
 protected:
  using Calls = std::vector<std::string>;

  void SetUp() override {
    qor_testing::HeadlessApp::SetUp();
    // Signal writes ask for a drain on the test's loop, as the application asks the main loop.
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {
      qor_reactive::post_main_task(
          [] { qor_core::run_when_tree_free([] { qor_reactive::drain_effects(); }); });
    }));
  }
  // Runs the posted work: the drain that signal writes request, and posted tree tasks.
  void settle() { loop.run_until_idle(); }

  NodeId root() {
    return qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  }
  // The widget name of a node's native view, as the backend logs it.
  static std::string name(NodeId node) { return fmt::format("{}v{}", node.index, node.version); }
  std::optional<NodeId> parent(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).parent(node); });
  }
  std::size_t child_count(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).child_count(node); });
  }
  // Lays the window out now and answers the node's frame in its parent.
  qor_core::Rect frame(NodeId node) {
    qor_core::relayout();
    return qor_core::with_tree(
               [&](qor_core::Tree& tree) { return qor_core::TreeLayout(tree).frame(node); })
        .value_or(qor_core::Rect{-1, -1, -1, -1});
  }
  // The log lines that start with `prefix`.
  Calls calls_starting(std::string_view prefix) const {
    Calls out;
    for (const std::string& line : calls()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }
  std::size_t index_of(std::string_view line) const {
    const auto& all = calls();
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), line) - all.begin());
  }
};

}  // namespace qor_pieces_test
