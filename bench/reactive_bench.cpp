// The reactive shapes: each operation is a write (or a scope) followed by the drain that runs the
// queued effects to completion, as the idle drain would. Reported in nanoseconds per operation.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace {

using qor_reactive::Effect;
using qor_reactive::Signal;

// One signal read by 1000 effects; a write re-runs all of them.
void fanout_1000(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  auto source = Signal<std::int64_t>::create(0);
  std::int64_t runs = 0;
  for (int i = 0; i < 1000; ++i) {
    Effect::create([source, &runs] {
      benchmark::DoNotOptimize(source.get());
      ++runs;
    });
  }
  std::int64_t i = 0;
  for (auto _ : state) {
    source.set(++i);
    qor_reactive::drain_effects();
  }
  benchmark::DoNotOptimize(runs);
}
BENCHMARK(fanout_1000);

// 1000 signals read by one effect that sums them; a write to one re-runs it.
void fanin_1000(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  std::vector<Signal<std::int64_t>> sources;
  for (int i = 0; i < 1000; ++i) sources.push_back(Signal<std::int64_t>::create(i));
  std::int64_t sum = 0;
  Effect::create([&sources, &sum] {
    std::int64_t total = 0;
    for (const auto& s : sources) total += s.get();
    sum = total;
  });
  std::int64_t i = 0;
  for (auto _ : state) {
    sources[static_cast<std::size_t>(i % 1000)].set(i + 1000000);
    ++i;
    qor_reactive::drain_effects();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(fanin_1000);

// Effect k copies s[k] + 1 into s[k + 1]; a write to s[0] travels 100 effects.
void chain_effects_100(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  std::vector<Signal<std::int64_t>> chain;
  for (int i = 0; i < 101; ++i) chain.push_back(Signal<std::int64_t>::create(0));
  for (std::size_t k = 0; k < 100; ++k) {
    Effect::create([from = chain[k], to = chain[k + 1]] { to.set(from.get() + 1); });
  }
  qor_reactive::drain_effects();
  std::int64_t i = 0;
  for (auto _ : state) {
    chain[0].set(++i);
    qor_reactive::drain_effects();
  }
  benchmark::DoNotOptimize(chain[100].get_untracked());
}
BENCHMARK(chain_effects_100);

// 100 signals with one effect each, all written in one batch; the batch end drains.
void batch_100_writes(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  std::vector<Signal<std::int64_t>> sources;
  std::int64_t runs = 0;
  for (int i = 0; i < 100; ++i) {
    auto s = Signal<std::int64_t>::create(0);
    sources.push_back(s);
    Effect::create([s, &runs] {
      benchmark::DoNotOptimize(s.get());
      ++runs;
    });
  }
  std::int64_t i = 0;
  for (auto _ : state) {
    ++i;
    qor_reactive::batch([&] {
      for (const auto& s : sources) s.set(i);
    });
  }
  benchmark::DoNotOptimize(runs);
}
BENCHMARK(batch_100_writes);

// An owner with 100 signals and 100 effects (each reads its signal once), then disposed.
void scope_create_dispose_100(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  for (auto _ : state) {
    qor_reactive::OwnerKey scope = qor_reactive::create_child_owner();
    qor_reactive::with_owner(scope, [] {
      for (int k = 0; k < 100; ++k) {
        auto s = Signal<std::int64_t>::create(k);
        Effect::create([s] { benchmark::DoNotOptimize(s.get()); });
      }
    });
    qor_reactive::dispose_owner(scope);
  }
}
BENCHMARK(scope_create_dispose_100);

// One signal without subscribers: write, then read untracked.
void signal_write_read(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  auto s = Signal<std::int64_t>::create(0);
  std::int64_t i = 0;
  for (auto _ : state) {
    s.set(++i);
    benchmark::DoNotOptimize(s.get_untracked());
  }
}
BENCHMARK(signal_write_read);

}  // namespace
