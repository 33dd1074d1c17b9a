// The rows of Qor Loom's Items list over a store of 1,000, 10,000 and 100,000 items named as the
// scale benchmark names them ("Note 1", "Idea 2", "Plan 3", ...), without a window: the rows
// through the search index (what the list uses) beside rows that test every record with
// `item_matches` (what the list did before), both over the same store and query signals.
//
// keystroke: "7" typed into an empty search (about 40% of the names hold it at 100,000), to the
//   rows read again; the search is emptied again untimed.
// first_read: the rows' first read, with every record read (and, for the index, copied into it).
//
// Counters are medians in microseconds (index_us, plain_us) and their ratio; each iteration
// times the index, then the plain filter.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/item.hpp"
#include "model/scene.hpp"
#include "painted_frames.hpp"
#include "qor/function.hpp"
#include "qor/text.hpp"
#include "qor/thread_slot.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace {

using qorapp::model::Item;
using qorapp::model::ItemQuery;
using Clock = std::chrono::steady_clock;

enum class Step : std::uint8_t { Keystroke = 0, FirstRead = 1 };

std::string item_name(int i) {
  constexpr std::array<std::string_view, 3> words{"Note", "Idea", "Plan"};
  return std::string(words[static_cast<std::size_t>(i) % words.size()]) + " " + std::to_string(i);
}

struct Rows {
  qor_model::ModelStore<Item> store;
  qor_reactive::Signal<std::string> search;

  std::shared_ptr<qor_pieces::StoreRows> indexed() const {
    return qor_pieces::StoreRows::searching(
        store,
        [search = search] {
          return qorapp::model::item_search(ItemQuery{qor::to_lower(search.get()), true});
        },
        &qorapp::model::item_search_entry);
  }
  std::shared_ptr<qor_pieces::StoreRows> plain() const {
    return qor_pieces::StoreRows::matching(
        store,
        [search = search] {
          return ItemQuery{qor::to_lower(search.get()), true};
        },
        &qorapp::model::item_matches);
  }
};

double micros_since(Clock::time_point began) {
  return std::chrono::duration<double, std::micro>(Clock::now() - began).count();
}

// The rows read again after `change`, in microseconds.
double reread(qor_pieces::StoreRows& rows, const std::function<void()>& change) {
  change();
  const Clock::time_point began = Clock::now();
  benchmark::DoNotOptimize(rows.refresh_revision());
  benchmark::DoNotOptimize(rows.row_count());
  return micros_since(began);
}

double first_read(const std::shared_ptr<qor_pieces::StoreRows>& made) {
  const Clock::time_point began = Clock::now();
  benchmark::DoNotOptimize(made->refresh_revision());
  return micros_since(began);
}

void loom_search(benchmark::State& state) {
  qor::reset_thread_state_for_tests();
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
  const auto step = static_cast<Step>(state.range(0));
  const auto count = static_cast<int>(state.range(1));
  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
  qor_reactive::with_owner(owner, [&] {
    Rows rows{qor_model::ModelStore<Item>::create(),
              qor_reactive::Signal<std::string>::create(std::string())};
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
      items.push_back({static_cast<std::uint64_t>(i), item_name(i), false,
                       qorapp::model::Kind::Note, qorapp::model::Tint::Blue});
    }
    rows.store.load("load", std::move(items));
    const std::shared_ptr<qor_pieces::StoreRows> indexed = rows.indexed();
    const std::shared_ptr<qor_pieces::StoreRows> plain = rows.plain();
    (void)indexed->refresh_revision();
    (void)plain->refresh_revision();
    std::vector<double> index_us;
    std::vector<double> plain_us;
    for (auto _ : state) {
      if (step == Step::Keystroke) {
        rows.search.set(std::string());
        (void)indexed->refresh_revision();
        (void)plain->refresh_revision();
        const auto type = [&] { rows.search.set("7"); };
        index_us.push_back(reread(*indexed, type));
        plain_us.push_back(reread(*plain, [] {}));
        if (indexed->row_count() != plain->row_count()) state.SkipWithError("rows differ");
      } else {
        index_us.push_back(first_read(rows.indexed()));
        plain_us.push_back(first_read(rows.plain()));
      }
      state.SetIterationTime(index_us.back() / 1e6);
    }
    using qor_bench::median;
    state.counters["items"] = count;
    state.counters["index_us"] = median(index_us);
    state.counters["plain_us"] = median(plain_us);
    state.counters["ratio"] = median(index_us) / median(plain_us);
  });
  qor_reactive::dispose_owner(owner);
}
BENCHMARK(loom_search)
    ->ArgNames({"step", "items"})
    ->ArgsProduct({{0, 1}, {1'000, 10'000, 100'000}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
