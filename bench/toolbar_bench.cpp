// The cost of finding what changed in one window's bar: after one insertion and after one
// label change in a bar of 50 items (the counters show the operations and patches sent), and a
// reorder of bars of 50, 500 and 5,000 items, which stays O(n log n).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qor_core/toolbar_rebuild.hpp"

namespace {

std::vector<qor_core::ItemSpec> make_bar(std::size_t count) {
  std::vector<qor_core::ItemSpec> bar(count);
  for (std::size_t i = 0; i < count; ++i) {
    bar[i].id = "item-" + std::to_string(i);
    bar[i].label = "Item " + std::to_string(i);
    bar[i].kind = qor_core::item::Button{};
  }
  return bar;
}

void run_diff(benchmark::State& state, const std::vector<qor_core::ItemSpec>& old_bar,
              const std::vector<qor_core::ItemSpec>& new_bar) {
  qor_core::ToolbarDiff diff;
  for (auto _ : state) {
    diff = qor_core::diff_toolbar(old_bar, new_bar);
    benchmark::DoNotOptimize(diff);
  }
  state.counters["operations"] = static_cast<double>(diff.operations.size());
  state.counters["patches"] = static_cast<double>(diff.patches.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(new_bar.size()));
}

void BM_OneInsertion(benchmark::State& state) {
  const auto old_bar = make_bar(50);
  auto new_bar = old_bar;
  qor_core::ItemSpec added;
  added.id = "added";
  new_bar.insert(new_bar.begin() + 25, added);
  run_diff(state, old_bar, new_bar);
}
BENCHMARK(BM_OneInsertion);

void BM_OneLabelChange(benchmark::State& state) {
  const auto old_bar = make_bar(50);
  auto new_bar = old_bar;
  new_bar[25].label = "Renamed";
  run_diff(state, old_bar, new_bar);
}
BENCHMARK(BM_OneLabelChange);

void BM_Reorder(benchmark::State& state) {
  const auto old_bar = make_bar(static_cast<std::size_t>(state.range(0)));
  auto new_bar = old_bar;
  std::mt19937 random(7);
  std::shuffle(new_bar.begin(), new_bar.end(), random);
  run_diff(state, old_bar, new_bar);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Reorder)->Arg(50)->Arg(500)->Arg(1000)->Arg(5000)->Complexity(benchmark::oNLogN);

}  // namespace
