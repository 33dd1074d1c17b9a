// Layout of a column of 1,000 rows (label + button), headless on the recording backend: a full
// layout after invalidating every node, and the relayout after one row's text changed, with the
// number of layout measures each needs. The yardstick is GTK measuring and allocating a GtkBox
// holding the same rows of GtkLabel + GtkButton; it needs a display and is skipped without one.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_testing/counting_layout.hpp"
#include "qor_testing/recording_backend.hpp"

namespace {

using namespace qor_core;
using qor_testing::RecordingBackend;

constexpr int kRows = 1000;
constexpr double kWidth = 800;
constexpr double kHeight = 600;

// Counts the layout measures the pass asks for.
std::int64_t layout_measures = 0;

SharedLayout counted(SharedLayout inner) {
  return std::make_shared<qor_testing::CountingLayout>(std::move(inner), &layout_measures);
}

struct Column {
  std::unique_ptr<Tree> tree;
  std::vector<NodeId> labels;
};

// Root -> fill-width wrap -> column -> rows (each a relayout boundary) -> label (filling the
// row's free width) + button, as a page's list of rows sits in its window.
Column build_column(int rows = kRows) {
  qor::reset_thread_state_for_tests();
  auto backend = std::make_unique<RecordingBackend>();
  auto script = backend->script();
  script->log_placements = false;
  script->text_sizes["Row changed"] = {140, 20};
  script->text_sizes["Edit"] = {60, 32};
  Column c;
  c.tree = std::make_unique<Tree>(std::move(backend), RecordingBackend::make_widget("1v1"), kWidth,
                                  kHeight);
  Tree& t = *c.tree;
  const NodeId column = TreeStructure(t).create_node(
      "qor.layout", LabelProps{}, counted(std::make_shared<StackLayout>(4, 0, false)), {}, false,
      false, {});
  const NodeId fill = TreeStructure(t).create_node(
      "qor.layout", LabelProps{}, counted(std::make_shared<FillLayout>(true, false)), {}, false,
      false, {});
  TreeStructure structure(t);
  structure.append_child(TreeStructure(t).root(), fill);
  structure.append_child(fill, column);
  for (int i = 0; i < rows; ++i) {
    const NodeId row = TreeStructure(t).create_node(
        "qor.layout", LabelProps{}, counted(std::make_shared<StackLayout>(8, 1, true)), {}, false,
        true, {});
    const NodeId label = TreeStructure(t).create_node(
        "qor.label", LabelProps{"Row " + std::to_string(i)},
        counted(std::make_shared<LeafLayout>()), {.fill_width = true}, true, false, {});
    const NodeId button =
        TreeStructure(t).create_node("qor.button", ButtonProps{"Edit"},
                                     counted(std::make_shared<LeafLayout>()), {}, true, false, {});
    TreeStructure structure(t);
    structure.append_child(column, row);
    structure.append_child(row, label);
    structure.append_child(row, button);
    c.labels.push_back(label);
  }
  TreeLayout(t).commit_layout();
  return c;
}

void full_layout_1000_rows(benchmark::State& state) {
  Column c = build_column();
  TreeLayout layout(*c.tree);
  std::int64_t measures = 0;
  for (auto _ : state) {
    layout.invalidate_layout();
    layout_measures = 0;
    layout.commit_layout();
    measures += layout_measures;
  }
  state.counters["measures"] =
      benchmark::Counter(static_cast<double>(measures), benchmark::Counter::kAvgIterations);
}
BENCHMARK(full_layout_1000_rows)->Unit(benchmark::kMicrosecond);

// One label's text changes; only its row (a relayout boundary) and the label are measured again,
// and as the row's size stays, only the row is placed: the cost does not grow with the rows
// around it (the argument).
void one_row_relayout(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Column c = build_column(rows);
  const NodeId label = c.labels[static_cast<std::size_t>(rows / 2)];
  const std::string text = "Row " + std::to_string(rows / 2);
  GObject* widget = TreeStructure(*c.tree).native_handle(label)->get();
  TreeLayout layout(*c.tree);
  std::int64_t measures = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    RecordingBackend::set_text(widget,
                               flip ? std::string_view("Row changed") : std::string_view(text));
    layout_measures = 0;
    layout.mark_needs_layout(label);
    layout.commit_layout();
    measures += layout_measures;
  }
  state.counters["measures"] =
      benchmark::Counter(static_cast<double>(measures), benchmark::Counter::kAvgIterations);
}
BENCHMARK(one_row_relayout)->Arg(100)->Arg(kRows)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The yardstick: the same rows as GTK widgets, every widget's size invalidated before each
// measure + allocate, as the full layout above starts from nothing.
void gtk_box_1000_rows(benchmark::State& state) {
  if (!gtk_init_check()) {
    state.SkipWithError("no display: the GTK yardstick needs one");
    return;
  }
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_window_set_child(GTK_WINDOW(window), box);
  std::vector<GtkWidget*> leaves;
  for (int i = 0; i < kRows; ++i) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* label = gtk_label_new(("Row " + std::to_string(i)).c_str());
    gtk_widget_set_hexpand(label, TRUE);
    GtkWidget* button = gtk_button_new_with_label("Edit");
    gtk_box_append(GTK_BOX(row), label);
    gtk_box_append(GTK_BOX(row), button);
    gtk_box_append(GTK_BOX(box), row);
    leaves.push_back(label);
    leaves.push_back(button);
  }
  const int width = static_cast<int>(kWidth);
  for (auto _ : state) {
    state.PauseTiming();
    for (GtkWidget* leaf : leaves) gtk_widget_queue_resize(leaf);
    state.ResumeTiming();
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(box, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    gtk_widget_allocate(box, width, natural, -1, nullptr);
    benchmark::DoNotOptimize(natural);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}
BENCHMARK(gtk_box_1000_rows)->Unit(benchmark::kMicrosecond);

}  // namespace
