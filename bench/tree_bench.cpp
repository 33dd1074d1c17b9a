// The element tree's own cost per node on the recording backend, beside the toolkit's cost per
// widget: GtkLabels created in a GtkBox and destroyed with it (needs a display). Reported per
// node (items per second) so the two compare directly.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/tree_data.hpp"

namespace {

using qor_core::NodeId;
using qor_core::Tree;

constexpr int kLeavesPerContainer = 100;

struct BenchTree {
  std::shared_ptr<std::vector<std::string>> calls;

  BenchTree() {
    qor::reset_thread_state_for_tests();
    auto backend = std::make_unique<qor_testing::RecordingBackend>();
    calls = backend->log();
    qor_core::install_tree(std::make_unique<Tree>(
        std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), 800, 600));
  }
  ~BenchTree() { qor::reset_thread_state_for_tests(); }

  // Releases what the layout commit would unmount, and forgets the recorded calls.
  void drain() {
    qor_core::with_tree([](Tree& tree) { tree.data().pending_unmounts.clear(); });
    calls->clear();
  }
};

// `containers` native containers of 100 native labels each, under the root.
std::vector<NodeId> build(Tree& tree, int containers) {
  const qor_core::LabelProps props{"label"};
  std::vector<NodeId> tops;
  tops.reserve(static_cast<std::size_t>(containers));
  for (int c = 0; c < containers; ++c) {
    NodeId container = tree.create_node("qor.container", props, nullptr, {}, true, false, {});
    tree.append_child(tree.root(), container);
    for (int leaf = 0; leaf < kLeavesPerContainer; ++leaf) {
      tree.append_child(container,
                        tree.create_node("qor.label", props, nullptr, {}, true, false, {}));
    }
    tops.push_back(container);
  }
  return tops;
}

// Builds the tree, detaches it, and builds it again on the freed slots: per node.
void tree_build_and_detach(benchmark::State& state) {
  const auto containers = static_cast<int>(state.range(0));
  BenchTree bench;
  // The first build grows the arena; the measured ones build again on the freed slots.
  qor_core::with_tree([&](Tree& tree) {
    for (NodeId top : build(tree, containers)) tree.detach(top);
  });
  bench.drain();
  for (auto _ : state) {
    qor_core::with_tree([&](Tree& tree) {
      for (NodeId top : build(tree, containers)) tree.detach(top);
    });
    bench.drain();
  }
  state.SetItemsProcessed(state.iterations() * containers * (kLeavesPerContainer + 1));
}
BENCHMARK(tree_build_and_detach)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// One label inserted in the middle of the tree and detached again.
void tree_insert_and_detach_in_the_middle(benchmark::State& state) {
  const auto containers = static_cast<int>(state.range(0));
  BenchTree bench;
  std::vector<NodeId> tops =
      qor_core::with_tree([&](Tree& tree) { return build(tree, containers); });
  NodeId middle = tops[tops.size() / 2];
  bench.drain();
  const qor_core::LabelProps props{"inserted"};
  for (auto _ : state) {
    qor_core::with_tree([&](Tree& tree) {
      NodeId node = tree.create_node("qor.label", props, nullptr, {}, true, false, {});
      tree.insert_child(middle, node, kLeavesPerContainer / 2);
      tree.detach(node);
    });
    bench.drain();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(tree_insert_and_detach_in_the_middle)->Arg(10)->Arg(100);

// The yardstick: 10,000 GtkLabels put into a GtkBox and destroyed with it, per label.
void gtk_label_in_box(benchmark::State& state) {
  static const bool display = gtk_init_check();
  if (!display) {
    state.SkipWithError("no display");
    return;
  }
  constexpr int kLabels = 10'000;
  for (auto _ : state) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(box);
    for (int i = 0; i < kLabels; ++i) gtk_box_append(GTK_BOX(box), gtk_label_new("label"));
    g_object_unref(box);
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(gtk_label_in_box)->Unit(benchmark::kMillisecond);

}  // namespace
