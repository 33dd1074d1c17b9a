// Reading the preference store: a read of an unchanged store against the parse of its whole
// file, which each read paid when nothing was kept between operations.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "qor_part_preferences/prefs_file.hpp"

namespace {

// A private store of `keys` entries of about 40 bytes each, left long enough to be trusted as
// unchanged by the store's reads. Made once for each size.
void use_private_store(std::int64_t keys) {
  static std::set<std::int64_t> made;
  static const std::string dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qor-prefs-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  setenv("QOR_PREFS_DIR", dir.c_str(), 1);
  setenv("QOR_APP_ID", ("bench" + std::to_string(keys)).c_str(), 1);
  if (!made.insert(keys).second) return;
  qor_part_preferences::PrefsMap entries;
  for (std::int64_t i = 0; i < keys; ++i) {
    entries["app.key." + std::to_string(i)] = "a value of some length " + std::to_string(i);
  }
  qor_part_preferences::prefs_save(entries);
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
}

void BM_PrefsGetUnchangedStore(benchmark::State& state) {
  use_private_store(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qor_part_preferences::prefs_get("app.key.7"));
  }
}
BENCHMARK(BM_PrefsGetUnchangedStore)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PrefsParseWholeFile(benchmark::State& state) {
  qor_part_preferences::PrefsMap entries;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    entries["app.key." + std::to_string(i)] = "a value of some length " + std::to_string(i);
  }
  const std::string text = qor_part_preferences::prefs_format(entries);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qor_part_preferences::prefs_parse(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PrefsParseWholeFile)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
