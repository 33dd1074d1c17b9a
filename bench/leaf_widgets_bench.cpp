// Mounting and unmounting rows of a label and a button through the GTK backend, against the
// same GTK widgets made, placed and removed by hand.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace {

// Two benchmarks do the same work on a fresh parent in each iteration: create a label and a button
// per row, put them at fixed positions, then detach them all. Both keep the children in a
// `mounted` vector until the teardown. Texts, positions and sizes are written out in each, so a
// change to one must be made in the other or the timings stop being comparable.
constexpr int kRows = 1000;

// The static runs the GTK initialisation once, and both benchmarks ask here before making any
// widget.
bool have_display() {
  static const bool display = gtk_init_check();
  return display;
}

void leaf_rows_through_backend(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  qor_toolkit_gtk::GtkBackend backend;
  const qor_core::LabelProps label{"Row title"};
  qor_core::ButtonProps button;
  button.title = "Open";
  std::vector<qor_core::GRef<GObject>> mounted;
  // Reserved outside the timed loop; clear() keeps the capacity, so no iteration pays for growth.
  mounted.reserve(2 * kRows);
  for (auto _ : state) {
    qor_core::GRef<GObject> parent =
        backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 1);
    for (int i = 0; i < kRows; ++i) {
      // The parent has id 1, so row 0 takes 2 and 3, and row 999 takes 2000 and 2001.
      mounted.push_back(backend.create_node_widgets("qor.label", label, 2 * i + 2));
      mounted.push_back(backend.create_node_widgets("qor.button", button, 2 * i + 3));
      const double y = 44.0 * i;
      backend.attach_child(parent.get(), mounted[mounted.size() - 2].get(), 2 * i);
      backend.attach_child(parent.get(), mounted.back().get(), 2 * i + 1);
      backend.place_child(mounted[mounted.size() - 2].get(), {12, y, 200, 20}, nullptr);
      backend.place_child(mounted.back().get(), {220, y, 80, 32}, nullptr);
    }
    // The references are moved from here, so the entries must not be used again before clear().
    for (qor_core::GRef<GObject>& widget : mounted) backend.unmount_node(std::move(widget));
    mounted.clear();
  }
  // An item is a row, that is two widgets.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(leaf_rows_through_backend)->Unit(benchmark::kMillisecond);

void leaf_rows_by_hand(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<qor_core::GRef<GtkWidget>> mounted;
  mounted.reserve(2 * kRows);
  for (auto _ : state) {
    const auto held_parent = qor_core::GRef<GtkWidget>::retain(gtk_fixed_new());
    GtkWidget* parent = held_parent.get();
    for (int i = 0; i < kRows; ++i) {
      auto held_label = qor_core::GRef<GtkWidget>::retain(gtk_label_new("Row title"));
      GtkWidget* label = held_label.get();
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      auto held_button = qor_core::GRef<GtkWidget>::retain(gtk_button_new_with_label("Open"));
      GtkWidget* button = held_button.get();
      const double y = 44.0 * i;
      gtk_fixed_put(GTK_FIXED(parent), label, 12, y);
      gtk_fixed_put(GTK_FIXED(parent), button, 220, y);
      // GtkFixed takes only a position, so the size goes in as a minimum request.
      gtk_widget_set_size_request(label, 200, 20);
      gtk_widget_set_size_request(button, 80, 32);
      mounted.push_back(std::move(held_label));
      mounted.push_back(std::move(held_button));
    }
    // Removal drops the parent's reference; `mounted` holds the widgets until clear().
    for (const qor_core::GRef<GtkWidget>& widget : mounted) {
      gtk_fixed_remove(GTK_FIXED(parent), widget.get());
    }
    mounted.clear();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(leaf_rows_by_hand)->Unit(benchmark::kMillisecond);

}  // namespace
