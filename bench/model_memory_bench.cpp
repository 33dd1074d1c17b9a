// Where the memory of 640,000 records of the starter application's shape goes: the stored JSON
// text, the parsed records, the record store holding them, and the store's own encoding for a
// save. Each counter is the growth of the resident set in bytes per record, beside the JSON's
// bytes per record; run once (Iterations(1)).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor_model/model_store.hpp"

namespace {

constexpr std::size_t kRecords = 640'000;

// Five members as the items have: an id, a name, a flag and two one-byte kinds.
struct Item {
  std::uint64_t id = 0;
  std::string name;
  bool done = false;
  std::uint8_t kind = 0;
  std::uint8_t tint = 0;

  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view, const qor::AnyBox&) { return false; }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.begin_object();
    out.key("id");
    out.unsigned_integer(id);
    out.key("name");
    out.string(name);
    out.key("done");
    out.boolean(done);
    out.key("kind");
    out.string(kind == 0 ? "Note" : "Todo");
    out.key("tint");
    out.string(tint == 0 ? "Blue" : "Green");
    out.end_object();
    return qor::Unit{};
  }
};

double resident_bytes() {
  std::ifstream status("/proc/self/status");
  constexpr std::string_view kField = "VmRSS:";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(kField)) return std::stod(line.substr(kField.size())) * 1024.0;
  }
  return 0;
}

std::vector<Item> make_items() {
  std::vector<Item> items;
  items.reserve(kRecords);
  for (std::size_t i = 1; i <= kRecords; ++i) {
    items.push_back(Item{i, "Item " + std::to_string(i), i % 3 == 0,
                         static_cast<std::uint8_t>(i % 2), static_cast<std::uint8_t>(i % 2)});
  }
  return items;
}

void model_store_memory(benchmark::State& state) {
  for (auto _ : state) {
    const double start = resident_bytes();
    std::vector<Item> items = make_items();
    const double parsed = resident_bytes();
    auto store = qor_model::ModelStore<Item>::create();
    store.load("load", std::move(items));
    items = std::vector<Item>();
    const double stored = resident_bytes();
    const qor::Expected<std::string> json = store.to_json();
    const double encoded = resident_bytes();
    const double per = static_cast<double>(kRecords);
    state.counters["json_B"] = static_cast<double>(json.value().size()) / per;
    state.counters["records_B"] = (parsed - start) / per;
    state.counters["store_B"] = (stored - start) / per;
    state.counters["store_and_encoding_B"] = (encoded - start) / per;
  }
}
BENCHMARK(model_store_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
