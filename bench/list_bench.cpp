// A long list on the recording backend with 20 rows on screen, driven as the native list
// drives it: bind, scroll by one row, scroll to the end, insert and remove a row in the middle.
// Every step should cost the same whatever the row count (1,000 to 100,000 rows).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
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
      NodeId label =
          t.create_node("qor.label", qor_core::LabelProps{"row " + std::to_string(row)},
                        std::make_shared<const qor_core::LeafLayout>(), {}, true, false, owner);
      t.append_child(cell, label);
    });
  });
  return {owner, std::make_shared<Handle>()};
}

class BenchList {
 public:
  explicit BenchList(std::size_t rows) : rows_(std::make_shared<std::size_t>(rows)) {
    qor::reset_thread_state_for_tests();
    auto backend = std::make_unique<RecordingBackend>();
    backend->script()->log_placements = false;
    log_ = backend->log();
    qor_core::install_tree(
        std::make_unique<Tree>(std::move(backend), RecordingBackend::make_widget("1v1"), 800, 600));
    list_ = qor_core::with_tree([](Tree& t) {
      NodeId list = t.create_node("qor.list", qor_core::LabelProps{}, nullptr, {}, true, false, {});
      t.append_child(t.root(), list);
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

  void bind() {
    qor_core::ListSource source;
    source.measure_rows = 1;
    source.row_count = qor::share_fn<std::size_t()>([rows = rows_] { return *rows; });
    source.build_row = qor::share_fn<qor_core::BuiltRow(std::size_t, NodeId)>(build_row);
    qor_core::bind_list_rows(list_, std::move(source));
    for (std::size_t i = 0; i < kVisible; ++i) show(i, i);
  }

  // The native list showing `row` in item `slot`: a reused cell is rebound, a new one built.
  void show(std::size_t slot, std::size_t row) {
    GObject* item = items_[slot].get();
    const auto key = reinterpret_cast<std::uintptr_t>(item);
    auto acquired =
        qor_core::with_tree([&](Tree& t) { return t.acquire_list_cell(list_, key, item, false); });
    if (!acquired) return;
    if (auto* reused = std::get_if<std::pair<qor_core::SharedRowHandle, NodeId>>(&*acquired)) {
      reused->first->rebind(row);
    } else {
      const NodeId cell = std::get<NodeId>(*acquired);
      qor_core::BuiltRow built = build_row(row, cell);
      qor_core::with_tree([&](Tree& t) {
        t.register_list_cell(list_, key, cell, built.owner, built.handle, false);
      });
    }
    qor_core::with_tree([&](Tree& t) { t.layout_list_row(list_, key); });
  }

  void release(std::size_t slot) {
    const auto key = reinterpret_cast<std::uintptr_t>(items_[slot].get());
    qor_core::with_tree([&](Tree& t) { t.release_list_row(list_, key); });
  }

  void refresh() {
    qor_core::list_refresh_rows(list_);
    log_->clear();
  }
  void scroll_to(std::size_t row) {
    qor_core::list_apply_index(list_, row);
    log_->clear();
  }

  std::size_t& rows() { return *rows_; }

 private:
  std::shared_ptr<std::size_t> rows_;
  std::shared_ptr<std::vector<std::string>> log_;
  NodeId list_;
  std::vector<qor_core::GRef> items_;
};

void BM_ListBind(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) list.bind();
}

void BM_ListScrollByOneRow(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  list.bind();
  std::size_t top = 0;
  for (auto _ : state) {
    // The item leaving at the top comes back at the bottom.
    const std::size_t slot = top % kVisible;
    list.release(slot);
    const std::size_t row = (top + kVisible) % list.rows();
    list.show(slot, row);
    top = (top + 1) % list.rows();
  }
}

void BM_ListScrollToEnd(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  list.bind();
  bool at_end = false;
  for (auto _ : state) {
    at_end = !at_end;
    const std::size_t first = at_end ? list.rows() - kVisible : 0;
    list.scroll_to(at_end ? list.rows() - 1 : 0);
    for (std::size_t i = 0; i < kVisible; ++i) list.release(i);
    for (std::size_t i = 0; i < kVisible; ++i) list.show(i, first + i);
  }
}

void BM_ListInsertRemoveMiddle(benchmark::State& state) {
  BenchList list(static_cast<std::size_t>(state.range(0)));
  list.bind();
  for (auto _ : state) {
    for (int change : {+1, -1}) {
      list.rows() += change;
      list.refresh();
      for (std::size_t i = 0; i < kVisible; ++i) list.show(i, i);
    }
  }
}

BENCHMARK(BM_ListBind)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ListScrollByOneRow)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ListScrollToEnd)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ListInsertRemoveMiddle)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
