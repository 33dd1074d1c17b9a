// The element tree's own cost per node on the recording backend, beside the toolkit's cost per
// widget: GtkLabels created in a GtkBox and destroyed with it (needs a display). Reported per
// node (items per second) so the two compare directly.
//
// The event road's cost per listener visited (a tap bubbling through wrapper ancestors), beside
// GObject's cost per handler of one signal emission; and the cost of a flush with nothing queued.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/tree_data.hpp"

// The yardstick's object: a plain GObject type with one signal without arguments.
struct QorBenchEmitter {
  GObject parent;
};
struct QorBenchEmitterClass {
  GObjectClass parent_class;
};
G_DEFINE_TYPE(QorBenchEmitter, qor_bench_emitter, G_TYPE_OBJECT)
static guint qor_bench_tap_signal = 0;
static void qor_bench_emitter_class_init(QorBenchEmitterClass*) {
  qor_bench_tap_signal = g_signal_new("tap", qor_bench_emitter_get_type(), G_SIGNAL_RUN_LAST, 0,
                                      nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}
static void qor_bench_emitter_init(QorBenchEmitter*) {}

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
    qor_core::with_tree([](Tree& tree) { tree_data(tree).pending_unmounts.clear(); });
    calls->clear();
  }
};

// `containers` native containers of 100 native labels each, under the root.
std::vector<NodeId> build(Tree& tree, int containers) {
  const qor_core::LabelProps props{"label"};
  std::vector<NodeId> tops;
  tops.reserve(static_cast<std::size_t>(containers));
  for (int c = 0; c < containers; ++c) {
    NodeId container = qor_core::TreeStructure(tree).create_node("qor.container", props, nullptr,
                                                                 {}, true, false, {});
    qor_core::TreeStructure(tree).append_child(qor_core::TreeStructure(tree).root(), container);
    for (int leaf = 0; leaf < kLeavesPerContainer; ++leaf) {
      qor_core::TreeStructure(tree).append_child(
          container, qor_core::TreeStructure(tree).create_node("qor.label", props, nullptr, {},
                                                               true, false, {}));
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
    for (NodeId top : build(tree, containers)) qor_core::TreeStructure(tree).detach(top);
  });
  bench.drain();
  for (auto _ : state) {
    qor_core::with_tree([&](Tree& tree) {
      for (NodeId top : build(tree, containers)) qor_core::TreeStructure(tree).detach(top);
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
      NodeId node = qor_core::TreeStructure(tree).create_node("qor.label", props, nullptr, {}, true,
                                                              false, {});
      qor_core::TreeStructure structure(tree);
      structure.insert_child(middle, node, kLeavesPerContainer / 2);
      structure.detach(node);
    });
    bench.drain();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(tree_insert_and_detach_in_the_middle)->Arg(10)->Arg(100);

constexpr int kEvents = 10'000;
constexpr int kWrappers = 16;

// 10,000 taps on a leaf under 16 widgetless wrappers, the topmost listening for taps, queued in
// one tree use and flushed when it ends: per wrapper ancestor visited.
void event_tap_through_wrappers(benchmark::State& state) {
  BenchTree bench;
  auto heard = std::make_shared<std::uint64_t>(0);
  NodeId leaf = qor_core::with_tree([&](Tree& tree) {
    NodeId top = qor_core::TreeStructure(tree).root();
    NodeId listener;
    for (int i = 0; i < kWrappers; ++i) {
      NodeId wrapper = qor_core::TreeStructure(tree).create_node(
          "qor.layout", qor_core::LabelProps{}, nullptr, {}, false, false, {});
      qor_core::TreeStructure(tree).append_child(top, wrapper);
      if (i == 0) listener = wrapper;
      top = wrapper;
    }
    NodeId label = qor_core::TreeStructure(tree).create_node("qor.label", qor_core::LabelProps{"x"},
                                                             nullptr, {}, true, false, {});
    qor_core::TreeStructure(tree).append_child(top, label);
    tree_data(tree).listened_kinds[listener].push_back(qor_core::GestureKind::Tap);
    qor_core::TreeHandlers(tree).add_handler(
        listener, qor::share_fn<void(const qor_core::TreeEvent&)>(
                      [heard](const qor_core::TreeEvent&) { ++*heard; }));
    return label;
  });
  bench.drain();
  const qor_core::TreeEvent tap = qor_core::TreeEvent::Tapped{1, 2};
  for (auto _ : state) {
    qor_core::with_tree([&](Tree&) {
      for (int i = 0; i < kEvents; ++i) qor_core::dispatch_event(leaf.bits(), tap);
    });
  }
  if (*heard != static_cast<std::uint64_t>(state.iterations() * kEvents))
    state.SkipWithError("taps went astray");
  state.SetItemsProcessed(state.iterations() * kEvents * kWrappers);
}
BENCHMARK(event_tap_through_wrappers)->Unit(benchmark::kMillisecond);

// A flush with nothing queued: one round of service calls and an empty effect drain.
void event_empty_flush(benchmark::State& state) {
  BenchTree bench;
  for (auto _ : state) {
    qor_core::flush_tree_work();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(event_empty_flush);

void count_tap(GObject*, gpointer counter) noexcept { ++*static_cast<std::uint64_t*>(counter); }

// The yardstick: 10,000 emissions of a GObject signal with 16 connected handlers, per handler.
void gobject_signal_emit_16_handlers(benchmark::State& state) {
  const auto held =
      qor_core::GRef<GObject>::adopt(G_OBJECT(g_object_new(qor_bench_emitter_get_type(), nullptr)));
  GObject* emitter = held.get();
  std::uint64_t heard = 0;
  for (int i = 0; i < kWrappers; ++i) {
    g_signal_connect(emitter, "tap", G_CALLBACK(count_tap), &heard);
  }
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) g_signal_emit(emitter, qor_bench_tap_signal, 0);
  }
  if (heard != static_cast<std::uint64_t>(state.iterations() * kEvents * kWrappers))
    state.SkipWithError("emissions lost");
  state.SetItemsProcessed(state.iterations() * kEvents * kWrappers);
}
BENCHMARK(gobject_signal_emit_16_handlers)->Unit(benchmark::kMillisecond);

// The yardstick: 10,000 GtkLabels put into a GtkBox and destroyed with it, per label.
void gtk_label_in_box(benchmark::State& state) {
  static const bool display = gtk_init_check();
  if (!display) {
    state.SkipWithError("no display");
    return;
  }
  constexpr int kLabels = 10'000;
  for (auto _ : state) {
    const auto box = qor_core::GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    for (int i = 0; i < kLabels; ++i) gtk_box_append(GTK_BOX(box.get()), gtk_label_new("label"));
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(gtk_label_in_box)->Unit(benchmark::kMillisecond);

}  // namespace
