// The piece layer on the recording backend: building 1,000, 10,000 and 100,000 decorated rows
// in one container (the same cost per row at each), flipping a Show that holds
// rows, a signal write that leaves bound texts equal, and a label's reactive text changed 10,000
// times, plain and as markdown. The yardsticks are GTK itself, under the display: labels with
// margins created in a box and destroyed, and one GtkLabel given 10,000 distinct texts. The label
// text changes run on a backend that counts its updates rather than logging them.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless_tree.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/pieces.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/recording_backend.hpp"

namespace {

constexpr int kRows = 1000;
constexpr int kShowRows = 100;
constexpr int kTextChanges = 10000;

using qor_core::NodeId;

// A label leaf, as the label piece makes one.
class BenchLabel : public qor_pieces::Decoratable<BenchLabel> {
 public:
  explicit BenchLabel(std::string text) : text_(std::move(text)) {}
  NodeId build(NodeId parent) && {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{std::move(text_)},
                                     {});
  }

 private:
  std::string text_;
};

using qor_bench::HeadlessTree;

std::vector<qor_core::AnyPiece> decorated_rows(int count) {
  std::vector<qor_core::AnyPiece> rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    rows.push_back(BenchLabel("Row title")
                       .padding(8.0)
                       .fill(true, false)
                       .id(qor_core::ElementId{"bench_row"})
                       .into_any());
  }
  return rows;
}

void detach_column(HeadlessTree& tree, NodeId column) {
  qor_core::with_tree([&](qor_core::Tree& t) { qor_core::TreeStructure(t).detach(column); });
  tree.log().clear();
}

// The row counts of the one-container benchmarks: appending must cost the same per row at each.
#define QOR_ROW_COUNTS Args({1000, 0})->Args({10000, 0})->Args({100000, 0})

// First argument: the rows. Second, 0: one column of all rows; 10: columns of ten rows in one
// column.
void decorated_rows_in_a_column(benchmark::State& state) {
  HeadlessTree tree;
  const NodeId root = tree.root();
  const int rows = static_cast<int>(state.range(0));
  const int per_column = static_cast<int>(state.range(1));
  auto build = [&] {
    NodeId column;
    if (per_column == 0) {
      column = qor_pieces::VStack(decorated_rows(rows), 4.0, qor_pieces::CrossAlignment::Start)
                   .build(root);
    } else {
      std::vector<qor_core::AnyPiece> columns;
      for (int i = 0; i < rows / per_column; ++i) {
        columns.push_back(
            qor_pieces::VStack(decorated_rows(per_column), 4.0, qor_pieces::CrossAlignment::Start)
                .into_any());
      }
      column = qor_pieces::VStack(std::move(columns), 4.0, qor_pieces::CrossAlignment::Start)
                   .build(root);
    }
    return column;
  };
  // One untimed round first: the timed rounds reuse the tree's node slots, so they measure the
  // appending rather than the first growth of the node arena.
  detach_column(tree, build());
  for (auto _ : state) {
    const NodeId column = build();
    state.PauseTiming();
    detach_column(tree, column);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(decorated_rows_in_a_column)
    ->QOR_ROW_COUNTS->Args({1000, 10})
    ->Unit(benchmark::kMillisecond);

// The same nodes made by hand, without pieces: what the tree and the recording backend cost, so
// that the difference to the decorated rows is the piece layer's own cost.
void same_nodes_by_hand(benchmark::State& state) {
  HeadlessTree tree;
  const NodeId root = tree.root();
  const int rows = static_cast<int>(state.range(0));
  const int per_column = static_cast<int>(state.range(1));
  auto empty_column = [](NodeId parent) {
    return qor_pieces::VStack(std::vector<qor_core::AnyPiece>{}, 4.0,
                              qor_pieces::CrossAlignment::Start)
        .build(parent);
  };
  auto build = [&] {
    const NodeId column = empty_column(root);
    NodeId rows_parent = column;
    for (int i = 0; i < rows; ++i) {
      if (per_column != 0 && i % per_column == 0) rows_parent = empty_column(column);
      qor_core::LayoutHints fill_hints;
      fill_hints.fill_width = true;
      const NodeId fill = qor_core::add_layout_node(
          rows_parent, std::make_shared<const qor_core::FillLayout>(true, false), fill_hints, 0);
      const NodeId padding = qor_core::add_layout_node(
          fill, std::make_shared<const qor_core::PaddingLayout>(8, 8, 8, 8), {}, 0);
      const NodeId label =
          qor_core::add_native_node(padding, "qor.label", qor_core::LabelProps{"Row title"}, {});
      qor_core::with_tree([&](qor_core::Tree& tree) {
        qor_core::TreeElementIds(tree).set_element_id(label, "bench_row");
      });
      qor_core::with_tree(
          [&](qor_core::Tree& tree) { qor_core::TreeHandlers(tree).link_nodes(label, fill); });
    }
    return column;
  };
  detach_column(tree, build());
  for (auto _ : state) {
    const NodeId column = build();
    state.PauseTiming();
    detach_column(tree, column);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(same_nodes_by_hand)->QOR_ROW_COUNTS->Args({1000, 10})->Unit(benchmark::kMillisecond);

void show_of_rows_flipped(benchmark::State& state) {
  HeadlessTree tree;
  auto shown = qor_reactive::Signal<bool>::create(true);
  qor_pieces::Show::of([shown] { return shown.get(); },
                       [] {
                         return qor_pieces::VStack(decorated_rows(kShowRows), 4.0,
                                                   qor_pieces::CrossAlignment::Start)
                             .into_any();
                       })
      .build(tree.root());
  bool value = true;
  for (auto _ : state) {
    value = !value;
    shown.set(value);
    qor_reactive::drain_effects();
    tree.log().clear();
  }
  state.counters["flips"] = static_cast<double>(state.iterations());
}
BENCHMARK(show_of_rows_flipped)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void unchanged_write_to_bound_texts(benchmark::State& state) {
  HeadlessTree tree;
  auto signal = qor_reactive::Signal<int>::create(0);
  const NodeId column =
      qor_pieces::VStack(std::vector<qor_core::AnyPiece>{}, 0.0, qor_pieces::CrossAlignment::Start)
          .build(tree.root());
  for (int i = 0; i < kRows; ++i) {
    const NodeId label = BenchLabel("steady").build(column);
    qor_pieces::bind_label_text(qor_pieces::Source<std::string>::reactive([signal] {
                                  signal.get();
                                  return std::string("steady");
                                }),
                                label, qor_core::Font{}, false);
  }
  tree.log().clear();
  int written = 0;
  for (auto _ : state) {
    signal.set(++written);
    qor_reactive::drain_effects();
  }
  state.counters["backend_calls"] = static_cast<double>(tree.log().size());
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(unchanged_write_to_bound_texts)->Unit(benchmark::kMicrosecond);

// Distinct texts, made before timing starts; markdown ones carry a strong span and a link.
std::vector<std::string> change_texts(bool markdown) {
  std::vector<std::string> texts;
  texts.reserve(kTextChanges);
  for (int i = 0; i < kTextChanges; ++i) {
    texts.push_back(markdown ? fmt::format("**Item {}** of [the list](#items)", i)
                             : fmt::format("Item {} of the list", i));
  }
  return texts;
}

// Argument 0: plain text; 1: markdown. Each iteration makes 10,000 changes of one label's
// reactive text, each through its effect to one update on a backend that only counts it.
void label_text_changes(benchmark::State& state) {
  HeadlessTree tree(HeadlessTree::Updates::Counted);
  const bool markdown = state.range(0) != 0;
  const std::vector<std::string> texts = change_texts(markdown);
  auto index = qor_reactive::Signal<int>::create(0);
  qor_pieces::Label(qor_pieces::Source<std::string>::reactive(
                        [index, &texts] { return texts[static_cast<std::size_t>(index.get())]; }))
      .markdown(markdown)
      .build(tree.root());
  const std::uint64_t updates_before = tree.counted_updates();
  int next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTextChanges; ++i) {
      next = (next + 1) % kTextChanges;
      index.set(next);
      qor_reactive::drain_effects();
    }
  }
  const double changes = static_cast<double>(state.iterations()) * kTextChanges;
  state.counters["updates_per_change"] =
      static_cast<double>(tree.counted_updates() - updates_before) / changes;
  state.SetItemsProcessed(state.iterations() * kTextChanges);
}
BENCHMARK(label_text_changes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The updates of label_text_changes/0 handed to the tree directly, without a signal or an
// effect: what the tree costs of each change.
void label_text_updates_by_hand(benchmark::State& state) {
  HeadlessTree tree(HeadlessTree::Updates::Counted);
  const std::vector<std::string> texts = change_texts(false);
  const NodeId label = qor_pieces::Label(texts.back()).build(tree.root());
  for (auto _ : state) {
    for (const std::string& text : texts) {
      qor_core::with_tree([&](qor_core::Tree& tree) {
        qor_core::TreeNodeProps(tree).update_props(
            label, qor_core::LabelUpdate{qor_core::LabelUpdate::Text{text}}, true);
      });
    }
  }
  state.SetItemsProcessed(state.iterations() * kTextChanges);
}
BENCHMARK(label_text_updates_by_hand)->Unit(benchmark::kMillisecond);

bool have_display() {
  static const bool display = gtk_init_check();
  return display;
}

void gtk_labels_with_margins_in_a_box(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto held = qor_core::GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
    GtkWidget* box = held.get();
    for (int i = 0; i < rows; ++i) {
      GtkWidget* label = gtk_label_new("Row title");
      gtk_widget_set_margin_top(label, 8);
      gtk_widget_set_margin_bottom(label, 8);
      gtk_widget_set_margin_start(label, 8);
      gtk_widget_set_margin_end(label, 8);
      gtk_widget_set_hexpand(label, TRUE);
      gtk_box_append(GTK_BOX(box), label);
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(gtk_labels_with_margins_in_a_box)->QOR_ROW_COUNTS->Unit(benchmark::kMillisecond);

// The yardstick of label_text_changes: 10,000 distinct texts set on one GtkLabel.
void gtk_label_set_text_changes(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const std::vector<std::string> texts = change_texts(false);
  const auto label = qor_core::GRef<GtkWidget>::retain(gtk_label_new(""));
  for (auto _ : state) {
    for (const std::string& text : texts) gtk_label_set_text(GTK_LABEL(label.get()), text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kTextChanges);
}
BENCHMARK(gtk_label_set_text_changes)->Unit(benchmark::kMillisecond);

}  // namespace
