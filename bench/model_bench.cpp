// Encoding and saving a record store, and one undoable field edit on a large store.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor_app/save_effect.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"

namespace {

// The shape of the starter application's items: five members.
struct Item {
  std::uint64_t id = 0;
  std::string name;
  bool done = false;
  std::uint8_t kind = 0;
  std::string tint;

  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view field, const qor::AnyBox& value) {
    if (field == "done") {
      if (const bool* flag = value.get_if<bool>()) return done = *flag, true;
    }
    return false;
  }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.begin_object();
    out.key("id");
    out.unsigned_integer(id);
    out.key("name");
    out.string(name);
    out.key("done");
    out.boolean(done);
    out.key("kind");
    out.unsigned_integer(kind);
    out.key("tint");
    out.string(tint);
    out.end_object();
    return qor::Unit{};
  }
  static const bool& get_done(const Item& item) { return item.done; }
  static bool& set_done(Item& item) { return item.done; }
};

using Store = qor_model::ModelStore<Item>;

Store make_store(std::int64_t count) {
  Store store = Store::create();
  for (std::int64_t i = 1; i <= count; ++i) {
    store.push(Item{static_cast<std::uint64_t>(i), "Item number " + std::to_string(i), i % 3 == 0,
                    static_cast<std::uint8_t>(i % 4), "#3584e4"});
  }
  return store;
}

// Saves go to a private directory, never to the user's preferences.
void use_private_prefs_dir() {
  static const std::string dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qor-model-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  setenv("QOR_PREFS_DIR", dir.c_str(), 1);
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
}

void BM_EncodeItems(benchmark::State& state) {
  Store store = make_store(state.range(0));
  for (auto _ : state) {
    auto json = store.to_json();
    benchmark::DoNotOptimize(json.value().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Encoding plus the store's write: temporary file, fsync, rename.
void BM_SaveItems(benchmark::State& state) {
  use_private_prefs_dir();
  Store store = make_store(state.range(0));
  for (auto _ : state) {
    auto json = store.to_json();
    if (!qor_part_preferences::prefs_set("app.items", json.value())) {
      state.SkipWithError("the preference store refused the write");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One field edit, the drain in which the save effect encodes the whole store, and the wait for
// its write.
void BM_EditThenSaveDrain(benchmark::State& state) {
  use_private_prefs_dir();
  Store store = make_store(state.range(0));
  qor_app::save_items_effect("app.items", store);
  auto done = store.field(1, "done", &Item::get_done, &Item::set_done);
  bool value = false;
  for (auto _ : state) {
    done.set(value = !value);
    qor_reactive::drain_effects();
    qor_app::flush_saves();
  }
}
BENCHMARK(BM_EditThenSaveDrain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first record added to a store just loaded with `range(0)` records, as the first item a
// user adds after a start: a load that leaves no room makes that add move every record.
void BM_FirstPushAfterLoad(benchmark::State& state) {
  std::vector<Item> records;
  for (std::int64_t i = 1; i <= state.range(0); ++i) {
    records.push_back(Item{static_cast<std::uint64_t>(i), "Item number " + std::to_string(i),
                           false, 0, "#3584e4"});
  }
  const auto next = static_cast<std::uint64_t>(state.range(0) + 1);
  for (auto _ : state) {
    state.PauseTiming();
    Store store = Store::create();
    store.load("load", records);
    state.ResumeTiming();
    store.push(Item{next, "New", false, 0, "#3584e4"});
    state.PauseTiming();
    store = Store();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPushAfterLoad)->Arg(100000)->Iterations(20)->Unit(benchmark::kMicrosecond);

// One field edit closed into a step, then undone and redone, on a store of 10,000 records.
void BM_FieldEditUndoRedo(benchmark::State& state) {
  Store store = make_store(10000);
  auto history = qor_model::UndoHistory::create(100);
  store.register_with_history(*history);
  auto done = store.field(5000, "done", &Item::get_done, &Item::set_done);
  bool value = false;
  for (auto _ : state) {
    done.set(value = !value);
    history->commit_group();
    history->undo();
    history->redo();
  }
}
BENCHMARK(BM_FieldEditUndoRedo)->Unit(benchmark::kMicrosecond);

}  // namespace
