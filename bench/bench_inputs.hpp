#pragma once

// Input files shared with the peer libraries' figures: the benchmarks decode and parse the very
// bytes the peers do. They sit in the folder named by QOR_BENCH_INPUTS; without it the shapes
// that need them are skipped with a message saying so.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace qor_bench {

// The bytes of `name` in the inputs folder, or nullopt after skipping the benchmark with the
// reason.
inline std::optional<std::string> read_input(benchmark::State& state, const std::string& name) {
  const char* folder = std::getenv("QOR_BENCH_INPUTS");
  if (folder == nullptr || *folder == '\0') {
    state.SkipWithError(
        "QOR_BENCH_INPUTS is not set: point it at the folder that "
        "`run-peer-anchors --write DIR` filled");
    return std::nullopt;
  }
  const std::string path = std::string(folder) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    state.SkipWithError(("cannot read " + path).c_str());
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace qor_bench
