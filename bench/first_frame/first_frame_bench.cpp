// Start-up as whole processes: the Qor first-frame program against the bare libadwaita anchor,
// started in alternation under the display of the environment. Each iteration's manual time is
// the wall time from spawn to exit; the peak resident set of each child is a counter (kB).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

struct ProcessRun {
  double seconds = 0;
  long max_rss_kb = 0;
  bool ok = false;
};

ProcessRun run_once(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
          WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Runs the other program, then the measured one; the manual time and the peak resident set are
// the measured one's. Ten repetitions of one iteration each give the median over ten runs.
void time_program(benchmark::State& state, const char* measured, const char* other) {
  for (auto _ : state) {
    run_once(other);  // alternation: neither program always runs on a warm cache
    const ProcessRun run = run_once(measured);
    if (!run.ok) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    state.counters["peak_rss_kb"] = static_cast<double>(run.max_rss_kb);
  }
}

void BM_QorFirstFrame(benchmark::State& state) {
  time_program(state, QOR_FIRST_FRAME_PROGRAM, QOR_FIRST_FRAME_ANCHOR);
}
void BM_AnchorFirstFrame(benchmark::State& state) {
  time_program(state, QOR_FIRST_FRAME_ANCHOR, QOR_FIRST_FRAME_PROGRAM);
}

BENCHMARK(BM_QorFirstFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorFirstFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
