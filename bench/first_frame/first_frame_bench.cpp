// Start-up as whole processes: the Qor first-frame program against the bare libadwaita anchor,
// started in alternation under the display of the environment. Each iteration's manual time is
// the wall time from spawn to exit; the peak resident set of each child is a counter (kB).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

#ifdef QOR_LOOM_FIRST_FRAME_PROGRAM
// A preference store with twenty items and the Items section open, in a folder of its own that
// QOR_PREFS_DIR names for every program started from here on.
void prepare_loom_store() {
  static const bool prepared = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("qor-loom-first-frame-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string items = "[";
    for (int i = 1; i <= 20; ++i) {
      if (i > 1) items += ",";
      items += R"({"id":)" + std::to_string(i) + R"(,"name":"Item )" + std::to_string(i) +
               R"(","done":false,"kind":"Note","tint":"Blue"})";
    }
    items += "]";
    std::ofstream(dir / "dev.qor.loom.Starter.store")
        << "app.items=" << items << "\nqor.nav.app.section=items\n";
    setenv("QOR_PREFS_DIR", dir.c_str(), 1);
    setenv("QOR_IMAGE_ROOT", QOR_LOOM_IMAGES, 1);
    return true;
  }();
  (void)prepared;
}

void BM_LoomFirstFrame(benchmark::State& state) {
  prepare_loom_store();
  time_program(state, QOR_LOOM_FIRST_FRAME_PROGRAM, QOR_FIRST_FRAME_ANCHOR);
}
BENCHMARK(BM_LoomFirstFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
#endif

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
