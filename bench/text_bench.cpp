// Measuring label text without a widget: a repeated label (served from the cache) and distinct
// labels (each a new layout), against creating and measuring a PangoLayout directly.

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "qor_core/gobject.hpp"
#include "text/text_measure.hpp"

namespace {

constexpr int kLabels = 1000;

// Fresh texts for every round, so no round finds the previous round's answers cached.
std::vector<std::string> distinct_labels(int round) {
  std::vector<std::string> labels;
  labels.reserve(kLabels);
  for (int i = 0; i < kLabels; ++i) {
    labels.push_back("Label " + std::to_string(round) + "-" + std::to_string(i));
  }
  return labels;
}

void text_measure_distinct(benchmark::State& state) {
  const qor_toolkit_gtk::TextFont font;
  int round = 0;
  for (auto _ : state) {
    const auto labels = distinct_labels(round++);  // the same cost on both sides
    for (const std::string& label : labels) {
      benchmark::DoNotOptimize(qor_toolkit_gtk::measure_text(label, font, 13));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(text_measure_distinct)->Unit(benchmark::kMicrosecond);

void text_measure_repeated(benchmark::State& state) {
  const qor_toolkit_gtk::TextFont font;
  const std::string label = "Save changes";
  for (auto _ : state) {
    for (int i = 0; i < kLabels; ++i) {
      benchmark::DoNotOptimize(qor_toolkit_gtk::measure_text(label, font, 13));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(text_measure_repeated)->Unit(benchmark::kMicrosecond);

// The same work done straight on Pango: one layout per label, extents and baseline.
void pango_layout_distinct(benchmark::State& state) {
  const auto held = qor_core::GRef<PangoContext>::adopt(
      pango_font_map_create_context(pango_cairo_font_map_get_default()));
  PangoContext* context = held.get();
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_absolute_size(description, 13 * PANGO_SCALE);
  int round = 0;
  for (auto _ : state) {
    const auto labels = distinct_labels(round++);  // the same cost on both sides
    for (const std::string& label : labels) {
      const auto layout = qor_core::GRef<PangoLayout>::adopt(pango_layout_new(context));
      pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
      pango_layout_set_font_description(layout.get(), description);
      pango_layout_set_text(layout.get(), label.data(), static_cast<int>(label.size()));
      PangoRectangle ink;
      PangoRectangle logical;
      pango_layout_get_extents(layout.get(), &ink, &logical);
      benchmark::DoNotOptimize(pango_layout_get_baseline(layout.get()));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  pango_font_description_free(description);
}
BENCHMARK(pango_layout_distinct)->Unit(benchmark::kMicrosecond);

}  // namespace
