// What Qor Loom's items cost in memory at 640,000 items, as a multiple of the preference file
// that holds them: the resident growth once the preference store has read its file (what it
// keeps for later reads), once the scene has loaded them (with the records and the save effect's
// state), once a change has been saved, and the peak of that save. The scene loads and saves as the
// program does (Scene::load, then a toggle whose save is merged with what the file holds); the
// allocator gives back what was freed before each reading. With them, the time the scene takes to
// load and the change to be saved (the toggle, the drain and the write). Run once
// (Iterations(1)).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/item.hpp"
#include "model/scene.hpp"
#include "process_status.hpp"
#include "qor/function.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace {

constexpr std::size_t kItems = 640'000;

double trimmed_resident() {
  malloc_trim(0);
  return qor_bench::status_bytes("VmRSS:");
}

void loom_store_memory(benchmark::State& state) {
  char dir_template[] = "/tmp/qor-loom-store-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  setenv("QOR_PREFS_DIR", dir, 1);
  qor::reset_thread_state_for_tests();
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
  {
    std::vector<qorapp::model::Item> items;
    items.reserve(kItems);
    for (std::size_t i = 1; i <= kItems; ++i) {
      items.push_back({i, "Item " + std::to_string(i), i % 3 == 0, qorapp::model::Kind::Note,
                       qorapp::model::Tint::Blue});
    }
    // Written as another run left it: nothing of it is in this process yet.
    std::ofstream(*qor_part_preferences::prefs_path(), std::ios::binary)
        << qor_part_preferences::prefs_format(
               {{std::string(qorapp::model::kItemsKey), qorapp::model::items_json(items)}});
  }
  const double file =
      static_cast<double>(std::filesystem::file_size(*qor_part_preferences::prefs_path()));
  for (auto _ : state) {
    const double start = trimmed_resident();
    // What the preference store keeps of its file for the reads after this one.
    (void)qor_part_preferences::prefs_contains(qorapp::model::kItemsKey);
    const double cached = trimmed_resident();
    const qor_reactive::OwnerKey owner =
        qor_reactive::create_owner_under(qor_reactive::root_owner());
    std::optional<qorapp::model::Scene> scene;
    const auto load_began = std::chrono::steady_clock::now();
    qor_reactive::with_owner(owner, [&] { scene = qorapp::model::Scene::load(); });
    const std::chrono::duration<double, std::milli> load_time =
        std::chrono::steady_clock::now() - load_began;
    const double loaded = trimmed_resident();
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak of the save starts here
    const auto save_began = std::chrono::steady_clock::now();
    scene->toggle_done(kItems / 2);
    qor_reactive::drain_effects();
    qor_app::flush_saves();
    const std::chrono::duration<double, std::milli> save_time =
        std::chrono::steady_clock::now() - save_began;
    const double peak = qor_bench::status_bytes("VmHWM:");
    const double saved = trimmed_resident();
    state.counters["file_MB"] = file / 1e6;
    state.counters["load_ms"] = load_time.count();
    state.counters["save_ms"] = save_time.count();
    state.counters["store_cache_x_file"] = (cached - start) / file;
    state.counters["loaded_x_file"] = (loaded - start) / file;
    state.counters["saved_x_file"] = (saved - start) / file;
    state.counters["save_peak_x_file"] = (peak - start) / file;
    scene.reset();
    qor_reactive::dispose_owner(owner);
  }
  qor::reset_thread_state_for_tests();
  std::filesystem::remove_all(dir);
}
BENCHMARK(loom_store_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
