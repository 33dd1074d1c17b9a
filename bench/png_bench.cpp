// Decoding the window-capture PNGs that the automation reads pixels from, on the same files the
// peer decoder reads: 8-bit RGBA at 512 and 2048 pixels square.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>

#include "bench_inputs.hpp"
#include "png/png.hpp"

namespace {

void decode_file(benchmark::State& state, const std::string& name, std::uint64_t side) {
  const std::optional<std::string> file = qor_bench::read_input(state, name);
  if (!file) return;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file->data()),
                                            file->size());
  const auto first = qor_script::decode_png(bytes);
  if (!first.ok() || first.value().width != side || first.value().height != side) {
    state.SkipWithError(("cannot decode " + name).c_str());
    return;
  }
  for (auto _ : state) {
    auto image = qor_script::decode_png(bytes);
    benchmark::DoNotOptimize(image.value().pixels.data());
  }
}

void png_decode_512_rgba(benchmark::State& state) {
  decode_file(state, "png_decode_512_rgba.png", 512);
}
BENCHMARK(png_decode_512_rgba)->Unit(benchmark::kMicrosecond);

void png_decode_2048_rgba(benchmark::State& state) {
  decode_file(state, "png_decode_2048_rgba.png", 2048);
}
BENCHMARK(png_decode_2048_rgba)->Unit(benchmark::kMicrosecond);

}  // namespace
