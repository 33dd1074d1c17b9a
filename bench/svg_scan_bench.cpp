// The SVG pre-scan on documents built to stall it, each near the 64 MiB byte cap: ids that share
// the standard library's hash value in one element, in many elements, and looked up by many
// references; millions of distinct short ids on one element; distinct ids on as many elements as
// the scan takes. Each is refused or read well within the scan's CPU bound (4 s, the decoder's):
// the label says which, with the reason, and the run fails a shape that passes the bound. Runs
// headless.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "colliding_svg_ids.hpp"
#include "images/svg_cost.hpp"

namespace {

namespace ids = qor_toolkit_gtk::colliding_svg_ids;

std::chrono::nanoseconds thread_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Millions of short distinct ids on one element, as many as the byte cap holds.
std::string distinct_ids_in_one_element(std::size_t count) {
  std::string body = "<g";
  for (std::size_t i = 0; i < count; ++i) body += " id='" + std::to_string(i) + "'";
  return ids::document(body + "/>");
}

// One short distinct id on each element, up to the scan's element limit.
std::string distinct_ids_in_many_elements(std::size_t count) {
  std::string body;
  for (std::size_t i = 0; i < count; ++i) body += "<g id='" + std::to_string(i) + "'/>";
  return ids::document(body);
}

void scan(benchmark::State& state, const std::function<std::string()>& make) {
  const std::string document = make();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(document.data()),
                                            document.size());
  std::string outcome;
  std::chrono::nanoseconds slowest{};
  for (auto _ : state) {
    const auto before = thread_time();
    const qor::Expected<qor_toolkit_gtk::SvgCost> cost = qor_toolkit_gtk::svg_cost(bytes);
    slowest = std::max(slowest, thread_time() - before);
    outcome = cost.ok() ? "read" : "refused: " + cost.error();
    benchmark::DoNotOptimize(cost);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
  state.counters["MiB"] = static_cast<double>(document.size()) / (1 << 20);
  state.counters["slowest_cpu_s"] = std::chrono::duration<double>(slowest).count();
  state.SetLabel(outcome);
  if (slowest >= qor_toolkit_gtk::kMaxSvgScanCpu) {
    state.SkipWithError("the scan took its whole CPU bound");
  }
}

// 2.9 million 16-byte ids fit the byte cap in one element; on elements of their own, and with
// references, the shapes stay just within the scan's million elements and references.
void BM_CollidingIdsInOneElement(benchmark::State& state) {
  scan(state, [] { return ids::in_one_element(2'900'000); });
}
void BM_CollidingIdsInManyElements(benchmark::State& state) {
  scan(state, [] { return ids::in_many_elements(990'000); });
}
void BM_CollidingIdsWithReferences(benchmark::State& state) {
  scan(state, [] { return ids::with_references(500'000, 990'000); });
}
void BM_DistinctIdsInOneElement(benchmark::State& state) {
  scan(state, [] { return distinct_ids_in_one_element(4'800'000); });
}
void BM_DistinctIdsInManyElements(benchmark::State& state) {
  scan(state, [] { return distinct_ids_in_many_elements(990'000); });
}

}  // namespace

BENCHMARK(BM_CollidingIdsInOneElement)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CollidingIdsInManyElements)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CollidingIdsWithReferences)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DistinctIdsInOneElement)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DistinctIdsInManyElements)->Unit(benchmark::kMillisecond)->Iterations(3);
