// The memory a save of 640,000 records of the starter application's shape costs on its way
// through the save writer (with a fit, as merging saves have) and the preference store: the peak
// above the resident size before the save, and what stays resident once it is written (after the
// allocator has given back what it freed), both in bytes per record beside the list's bytes per
// record. The store lives in a fresh temporary directory. Run once (Iterations(1)).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "process_status.hpp"
#include "qor/json_writer.hpp"
#include "qor_app/save_writer.hpp"

namespace {

constexpr std::size_t kRecords = 640'000;

// The items as the application saves them: an id, a name, a flag and two kinds.
std::string items_json() {
  std::string text;
  qor::JsonWriter out(text);
  out.begin_array();
  for (std::size_t i = 1; i <= kRecords; ++i) {
    out.begin_object();
    out.key("id");
    out.unsigned_integer(i);
    out.key("name");
    out.string("Item " + std::to_string(i));
    out.key("done");
    out.boolean(i % 3 == 0);
    out.key("kind");
    out.string(i % 2 == 0 ? "Note" : "Todo");
    out.key("tint");
    out.string(i % 2 == 0 ? "Blue" : "Green");
    out.end_object();
  }
  out.end_array();
  return text;
}

void save_memory(benchmark::State& state) {
  char dir_template[] = "/tmp/qor-save-memory-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  setenv("QOR_PREFS_DIR", dir, 1);
  for (auto _ : state) {
    std::string list = items_json();
    const double list_bytes = static_cast<double>(list.size());
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts here
    const double start = qor_bench::status_bytes("VmRSS:");
    qor_app::SaveFit fit;
    fit.fit = qor::share_fn<qor::Expected<qor_app::FittedText>(
        const std::string&, std::optional<std::string_view>)>(
        [](const std::string& text, std::optional<std::string_view>) {
          return qor::Expected<qor_app::FittedText>(qor_app::FittedText(text));
        });
    qor_app::queue_save("app.items", qor_app::SaveText([list = std::move(list)]() mutable {
                          return qor::Expected<std::string>(std::move(list));
                        }),
                        std::move(fit));
    qor_app::flush_saves();
    malloc_trim(0);
    const double per = static_cast<double>(kRecords);
    state.counters["list_B"] = list_bytes / per;
    state.counters["peak_B"] = (qor_bench::status_bytes("VmHWM:") - start) / per;
    state.counters["kept_B"] = (qor_bench::status_bytes("VmRSS:") - start) / per;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(save_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
