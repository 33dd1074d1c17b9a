// Reading the preference store: a read of an unchanged store against the parse of its whole
// file, which each read paid when nothing was kept between operations. Writing it: a small key
// (a remembered section) changed in a store that holds a long item list, against the list itself
// written again.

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

// An item list of `items` records as Qor Loom stores it, about 70 bytes a record.
std::string items_text(std::int64_t items, std::int64_t first_id = 1) {
  std::string text = "[";
  for (std::int64_t id = first_id; id < first_id + items; ++id) {
    if (id > first_id) text += ',';
    text += R"({"id":)" + std::to_string(id) + R"(,"name":"item","done":false,"kind":"Note","tint":"Blue"})";
  }
  return text + "]";
}

// A private store holding an item list of `items` records and a remembered section, made afresh
// for each run.
void use_items_store(std::int64_t items) {
  use_private_store(0);
  setenv("QOR_APP_ID", ("bench-items" + std::to_string(items)).c_str(), 1);
  qor_part_preferences::prefs_save(
      {{"app.items", items_text(items)}, {"qor.nav.main", "welcome"}, {"app.theme", "system"}});
}

// A switch of section remembered while the store holds the item list, as the writer thread
// saves it (appended), the whole writes that fold the appended lines in included; and the same
// change written with the whole store, as it was before.
void BM_PrefsSetSmallKeyBesideItems(benchmark::State& state) {
  use_items_store(state.range(0));
  const bool appended = state.range(1) != 0;
  bool items = false;
  for (auto _ : state) {
    items = !items;
    const std::string_view section = items ? "items" : "welcome";
    if (!(appended ? qor_part_preferences::prefs_set_appended("qor.nav.main", section)
                   : qor_part_preferences::prefs_set("qor.nav.main", section))) {
      state.SkipWithError("the store refused the write");
    }
  }
}
BENCHMARK(BM_PrefsSetSmallKeyBesideItems)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"items", "appended"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The yardstick: the item list written again, as a change of an item has it written.
void BM_PrefsSetItems(benchmark::State& state) {
  use_items_store(state.range(0));
  const std::string texts[2] = {items_text(state.range(0)), items_text(state.range(0), 2)};
  std::size_t at = 0;
  for (auto _ : state) {
    if (!qor_part_preferences::prefs_set("app.items", texts[at ^= 1])) {
      state.SkipWithError("the store refused the write");
    }
  }
}
BENCHMARK(BM_PrefsSetItems)->Arg(1000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
