// Scrolling a native list of label rows page by page through the real backend and tree, against a
// plain GtkListView whose factory binds a GtkLabel's text from a GtkStringList. Each iteration
// scrolls one page and runs the main context until the frame after it is painted; the figure to
// compare is CPU time per bound row.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "lists/list_views.hpp"
#include "painted_window.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace {

using qor_core::GRef;
using qor_core::NodeId;

using qor_bench::have_display;

using Window = qor_bench::PaintedWindow;

// Scrolls one page down, back to the top after the end.
void scroll_page(GtkAdjustment* adjustment) {
  // The largest value the adjustment accepts: with an upper of 30,000 and a page of 600 it is
  // 29,400. GTK clamps a set value to this range, so a last step that overshoots lands exactly on
  // the limit, and the call after it goes back to 0.
  const double limit =
      gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
  const double value = gtk_adjustment_get_value(adjustment);
  gtk_adjustment_set_value(adjustment,
                           value >= limit ? 0.0 : value + gtk_adjustment_get_page_size(adjustment));
}

// Scrolls a page and draws a frame per iteration; reports the rows bound meanwhile.
void scroll_pages(benchmark::State& state, const Window& window, GtkAdjustment* adjustment,
                  const std::uint64_t& binds) {
  // `binds` is a reference to a counter that the row callbacks raise while `next_frame` runs the
  // main context. Taking its value here leaves out the rows bound when the window first appeared.
  const std::uint64_t start = binds;
  for (auto _ : state) {
    scroll_page(adjustment);
    window.next_frame();
  }
  const double bound = static_cast<double>(binds - start);
  state.counters["bound_rows"] = bound;
  // A rate divides the count by the run's CPU seconds and the inversion turns that over: 20,000
  // rows in 2 s give 2 / 20,000, or 100 microseconds a row.
  state.counters["per_bound_row"] =
      benchmark::Counter(bound, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Keeps a built row's label node so that the row can show another index: only the text changes,
// while the node and its owner stay.
struct LabelHandle final : qor_core::RowHandle {
  LabelHandle(NodeId label, std::shared_ptr<std::uint64_t> binds)
      : label(label), binds(std::move(binds)) {}
  void rebind(std::uint64_t row) override {
    // Rebinding and building raise the same counter, so a recycled row weighs as much as a new one
    // in the figure.
    ++*binds;
    qor_core::with_tree([&](qor_core::Tree& t) {
      qor_core::TreeNodeProps(t).update_props(
          label, qor_core::LabelUpdate{qor_core::LabelUpdate::Text{"Row " + std::to_string(row)}},
          false);
    });
  }
  NodeId label;
  std::shared_ptr<std::uint64_t> binds;
};

qor_core::ListSource label_rows(std::size_t count, std::shared_ptr<std::uint64_t> binds) {
  qor_core::ListSource s;
  s.measure_rows = 0;
  s.row_height = 30;
  s.row_count = qor::share_fn<std::size_t()>([count] { return count; });
  s.build_row =
      qor::share_fn<qor_core::BuiltRow(std::size_t, NodeId)>([binds](std::size_t row, NodeId cell) {
        ++*binds;
        // Each row gets an owner of its own, under which its label is created. It is handed back
        // in the `BuiltRow`, so a row's lifetime can be ended apart from the others.
        qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
        NodeId label;
        qor_reactive::with_owner(owner, [&] {
          qor_core::with_tree([&](qor_core::Tree& t) {
            qor_core::LabelProps props;
            props.text = "Row " + std::to_string(row);
            label = qor_core::TreeStructure(t).create_node(
                "qor.label", props, std::make_shared<const qor_core::LeafLayout>(), {}, true, false,
                owner);
            qor_core::TreeStructure(t).append_child(cell, label);
          });
        });
        return qor_core::BuiltRow{owner, std::make_shared<LabelHandle>(label, binds)};
      });
  return s;
}

void native_list(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const auto rows = static_cast<std::size_t>(state.range(0));
  GRef<GObject> content = GRef<GObject>::retain(G_OBJECT(gtk_fixed_new()));
  qor_core::install_tree(std::make_unique<qor_core::Tree>(
      std::make_unique<qor_toolkit_gtk::GtkBackend>(), content, 400, 600));
  auto binds = std::make_shared<std::uint64_t>(0);
  const NodeId list = qor_core::with_tree([&](qor_core::Tree& t) {
    return qor_core::TreeStructure(t).create_node("qor.list", qor_core::ListProps{}, nullptr, {},
                                                  true, false, {});
  });
  qor_core::bind_list_rows(list, label_rows(rows, binds));
  // A borrowed pointer without a reference of its own; the list's widget goes straight into the
  // window, not into `content`.
  GtkWidget* outer = GTK_WIDGET(qor_core::with_tree([&](qor_core::Tree& t) {
                                  return qor_core::TreeStructure(t).native_handle(list);
                                })->get());
  {
    const Window window(outer);
    // The first frame lays the list out, so the adjustment has its range before scrolling begins.
    window.next_frame();
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(
        GTK_SCROLLED_WINDOW(qor_toolkit_gtk::list_view_state(outer)->scrolled.lock().get()));
    scroll_pages(state, window, adjustment, *binds);
    // Takes the list's widget out before the window goes at the end of this block, since the
    // tree's node still refers to it.
    gtk_window_set_child(GTK_WINDOW(window.window), nullptr);
  }
  qor_core::with_tree([&](qor_core::Tree& t) {
    qor_core::TreeStructure(t).detach(list);
    qor_core::TreeLayout(t).commit_layout();
  });
  // Clears the installed tree last, after the detach and layout commit that need it; the next size
  // installs its own.
  qor_core::install_tree(nullptr);
}
// The fixed count scrolls equally often at each size. With 30 px rows and a 600 px page, 1,000
// rows wrap every 50 steps, while 100,000 rows never reach the end.
BENCHMARK(native_list)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

void plain_factory(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const auto rows = static_cast<guint>(state.range(0));
  GtkStringList* strings = gtk_string_list_new(nullptr);
  for (guint i = 0; i < rows; ++i) {
    gtk_string_list_append(strings, ("Row " + std::to_string(i)).c_str());
  }
  auto binds = std::make_shared<std::uint64_t>(0);
  GtkListItemFactory* factory = qor_bench::counting_label_factory(binds.get());
  // The view takes over the factory and the selection model, which in turn takes over the strings,
  // so nothing is unreferenced here.
  GtkWidget* view =
      gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(strings))), factory);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
  {
    const Window window(scrolled);
    window.next_frame();
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    scroll_pages(state, window, adjustment, *binds);
  }
}
BENCHMARK(plain_factory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
