// A long list on the recording backend with 20 rows on screen, driven as the native list
// drives it through the callbacks it is bound with: bind, scroll by one row, scroll to the end,
// insert and remove a row in the middle, plain and sectioned. Every step should cost the same
// whatever the row count (1,000 to 100,000 rows); a row not shown should cost a few bytes.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/recording_backend.hpp"

namespace {

using qor_core::NodeId;
using qor_core::Tree;
using qor_testing::RecordingBackend;

constexpr std::size_t kVisible = 20;

struct Handle final : qor_core::RowHandle {
  void rebind(std::uint64_t row) override { shown = row; }
  std::uint64_t shown = 0;
};

qor_core::BuiltRow build_row(std::size_t row, NodeId cell) {
  qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  qor_reactive::with_owner(owner, [&] {
    qor_core::with_tree([&](Tree& t) {
      NodeId label = qor_core::TreeStructure(t).create_node(
          "qor.label", qor_core::LabelProps{"row " + std::to_string(row)},
          std::make_shared<const qor_core::LeafLayout>(), {}, true, false, owner);
      qor_core::TreeStructure(t).append_child(cell, label);
    });
  });
  return {owner, std::make_shared<Handle>()};
}

// The runs a sectioned source handed out last, with the rows they were made for.
struct KeptRuns {
  qor_core::SharedSectionRuns runs;
  std::size_t rows = 0;
  std::optional<std::size_t> inserted;
};

class BenchList {
 public:
  explicit BenchList(std::size_t rows)
      : rows_(std::make_shared<std::size_t>(rows)),
        inserted_(std::make_shared<std::optional<std::size_t>>()),
        kept_runs_(std::make_shared<KeptRuns>()) {
    qor::reset_thread_state_for_tests();
    auto backend = std::make_unique<RecordingBackend>();
    backend->script()->log_placements = false;
    log_ = backend->log();
    views_ = backend->view_bindings();
    qor_core::install_tree(
        std::make_unique<Tree>(std::move(backend), RecordingBackend::make_widget("1v1"), 800, 600));
    list_ = qor_core::with_tree([](Tree& t) {
      NodeId list = qor_core::TreeStructure(t).create_node("qor.list", qor_core::LabelProps{},
                                                           nullptr, {}, true, false, {});
      qor_core::TreeStructure(t).append_child(qor_core::TreeStructure(t).root(), list);
      return list;
    });
    for (std::size_t i = 0; i < kVisible; ++i) {
      items_.push_back(RecordingBackend::make_widget("item" + std::to_string(i)));
    }
  }
  ~BenchList() {
    qor_core::install_tree(nullptr);
    items_.clear();
    qor::reset_thread_state_for_tests();
  }

  // `section_rows` > 0: the list is sectioned, a new section every that many rows.
  void bind(std::size_t section_rows = 0) {
    qor_core::ListSource source;
    source.measure_rows = 1;
    source.row_count = qor::share_fn<std::size_t()>([rows = rows_] { return *rows; });
    source.build_row = qor::share_fn<qor_core::BuiltRow(std::size_t, NodeId)>(build_row);
    if (section_rows > 0) {
      // A row inserted in the middle joins the section of the row it pushed down.
      source.sections = qor_core::ListSource::Sections{
          qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
              [section_rows,
               inserted = inserted_](std::size_t row) -> std::optional<std::uint64_t> {
                const bool after = inserted->has_value() && row > **inserted;
                return (after ? row - 1 : row) / section_rows;
              }),
          source.build_row};
      // The same sections as runs, kept as a data model keeps its grouping: made again only
      // when the rows changed, so a bind reads the sections it shows rather than every row.
      source.sections->runs = qor::share_fn<qor_core::SharedSectionRuns()>(
          [section_rows, rows = rows_, inserted = inserted_, kept = kept_runs_] {
            if (kept->runs && kept->rows == *rows && kept->inserted == *inserted) {
              return kept->runs;
            }
            const std::size_t before = *rows - (inserted->has_value() ? 1 : 0);
            std::vector<qor_core::SectionRun> runs;
            runs.reserve(before / section_rows + 1);
            for (std::size_t first = 0; first < before; first += section_rows) {
              runs.push_back({first / section_rows, std::min(section_rows, before - first)});
            }
            if (inserted->has_value()) {
              const std::size_t section = **inserted / section_rows;
              if (section < runs.size()) {
                ++runs[section].rows;
              } else {
                runs.push_back({section, 1});
              }
            }
            *kept = {std::make_shared<const qor_core::SectionRuns>(runs), *rows, *inserted};
            return kept->runs;
          });
    }
    qor_core::bind_list_rows(list_, std::move(source));
    item_count();
    for (std::size_t i = 0; i < kVisible; ++i) show(i, i);
  }

  // The native list showing visible position `position` in item `slot`: a reused cell is
  // rebound, a new one built.
  void show(std::size_t slot, std::size_t position) {
    (*view().bind_row)(position, items_[slot].get());
  }

  void release(std::size_t slot) { (*view().release_row)(items_[slot].get()); }

  // What the native list asks for first: how many positions it shows.
  std::uint64_t item_count() { return (*view().item_count)(); }

  // A row inserted at `at`, then taken out again; the list is told where.
  void insert_row(std::size_t at) {
    ++*rows_;
    *inserted_ = at;
    qor_core::list_rows_changed(list_, at, 0, 1);
    log_->clear();
  }
  void remove_inserted_row() {
    const std::size_t at = inserted_->value();
    --*rows_;
    inserted_->reset();
    qor_core::list_rows_changed(list_, at, 1, 0);
    log_->clear();
  }
  void scroll_to(std::size_t row) {
    qor_core::list_apply_index(list_, row);
    log_->clear();
  }

  std::size_t& rows() { return *rows_; }

 private:
  std::shared_ptr<std::size_t> rows_;
  std::shared_ptr<std::optional<std::size_t>> inserted_;
  // Outlives each bind's source, as an application's data does.
  std::shared_ptr<KeptRuns> kept_runs_;
  // The one list bound here.
  const qor_core::ListCallbacks& view() const { return views_->lists.begin()->second; }

  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<RecordingBackend::ViewBindings> views_;
  NodeId list_;
  std::vector<qor_core::GRef<GObject>> items_;
};

// Second argument of the list benchmarks: 0 for a plain list, else rows per section.
std::size_t section_rows(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(1));
}

void BM_ListBind(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) list.bind(section_rows(state));
}

void BM_ListScrollByOneRow(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  list.bind(section_rows(state));
  const std::uint64_t positions = list.item_count();
  std::uint64_t top = 0;
  for (auto _ : state) {
    // The item leaving at the top comes back at the bottom.
    const std::size_t slot = top % kVisible;
    list.release(slot);
    list.show(slot, (top + kVisible) % positions);
    top = (top + 1) % positions;
  }
}

void BM_ListScrollToEnd(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  list.bind(section_rows(state));
  const std::uint64_t positions = list.item_count();
  bool at_end = false;
  for (auto _ : state) {
    at_end = !at_end;
    const std::uint64_t first = at_end ? positions - kVisible : 0;
    list.scroll_to(at_end ? list.rows() - 1 : 0);
    for (std::size_t i = 0; i < kVisible; ++i) list.release(i);
    for (std::size_t i = 0; i < kVisible; ++i) list.show(i, first + i);
  }
}

void BM_ListInsertRemoveMiddle(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  list.bind(section_rows(state));
  const std::size_t middle = list.rows() / 2;
  for (auto _ : state) {
    for (const bool insert : {true, false}) {
      if (insert) {
        list.insert_row(middle);
      } else {
        list.remove_inserted_row();
      }
      list.item_count();
      for (std::size_t i = 0; i < kVisible; ++i) list.show(i, i);
    }
  }
}

// Bytes in use on the heap, the blocks malloc maps on their own (large arrays) included.
std::size_t heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap bytes per row after binding and showing the first screen, realised rows included.
void BM_ListMemoryPerRow(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  double per_row = 0;
  for (auto _ : state) {
    BenchList list(rows);
    const std::size_t before = heap_bytes();
    list.bind(section_rows(state));
    per_row = static_cast<double>(heap_bytes() - before) / static_cast<double>(rows);
  }
  state.counters["bytes_per_row"] = per_row;
}

const std::vector<std::vector<std::int64_t>> kListArgs{{1000, 10000, 100000}, {0, 10}};
BENCHMARK(BM_ListBind)->ArgsProduct(kListArgs);
BENCHMARK(BM_ListScrollByOneRow)->ArgsProduct(kListArgs);
BENCHMARK(BM_ListScrollToEnd)->ArgsProduct(kListArgs);
BENCHMARK(BM_ListInsertRemoveMiddle)->ArgsProduct(kListArgs);
BENCHMARK(BM_ListMemoryPerRow)->ArgsProduct(kListArgs)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
