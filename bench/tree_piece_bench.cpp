// The tree row index of 1,000, 10,000 and 100,000 rows: 100 roots, each with rows / 100 children,
// every root expanded (100 expanded rows).
//
//   BM_SyncAndFlatten      TreeRows::sync (the application's rows closure, the key and parent
//                          closures included) and flatten_tree through the expanded roots
//   BM_HandSyncAndFlatten  the yardstick: the same rows copied, keyed, indexed by parent and
//                          walked in pre-order by hand
//   BM_StructureChange     a natively built TreePiece whose rows signal changes: the structure
//                          effect's sync, reload and the 100 expansions sent again
//   BM_HandStructureChange the yardstick: the same signal write and drain, an index by hand,
//                          one reload and 100 expansions sent through the tree
//
// Goal: each at most twice its yardstick, with growth linear in the rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "headless_tree.hpp"
#include "qor/hash.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_pieces/structure/tree_piece.hpp"
#include "qor_pieces/structure/tree_rows.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/signal.hpp"

namespace {

// Times the tree row code against hand-written equivalents on generated rows. make_rows supplies
// the rows and root_keys the matching expanded set, so both sides of a pair work on equal input.
// The first pair indexes and flattens plain data without an element tree. The second goes through
// NativeBench, which owns a headless tree and a rows signal; its change() writes the signal and
// drains the effects that react to it. Set-up stays outside the timing loops, and the update count
// is first read after it.
constexpr std::size_t kRoots = 100;

struct Row {
  std::string key;
  // The parent's key, not its index; nullopt marks a root.
  std::optional<std::string> parent;
};

std::vector<Row> make_rows(std::size_t count, std::size_t generation = 0) {
  std::vector<Row> rows;
  rows.reserve(count);
  // The root takes one place of its share: for 1,000 rows, 1000 / 100 - 1 = 9 children, and 100 *
  // (1 + 9) = 1,000. `count` must be a multiple of kRoots and not below it: a remainder is
  // dropped, and under 100 the unsigned subtraction wraps round.
  const std::size_t children = count / kRoots - 1;
  for (std::size_t r = 0; r < kRoots; ++r) {
    const std::string root = "root " + std::to_string(r);
    rows.push_back({root, std::nullopt});
    for (std::size_t c = 0; c < children; ++c) {
      rows.push_back({root + "/" + std::to_string(c), root});
    }
  }
  // A structure change: one row more or less, by generation.
  if (generation % 2 == 1) rows.push_back({"extra", std::nullopt});
  return rows;
}

// Hashes the same "root N" strings that make_rows writes; if the spellings differ, no root counts
// as expanded. The "extra" row is left out, so there are 100 expansions in either generation.
std::unordered_set<std::uint64_t> root_keys() {
  std::unordered_set<std::uint64_t> keys;
  for (std::size_t r = 0; r < kRoots; ++r) keys.insert(qor::row_key("root " + std::to_string(r)));
  return keys;
}

// The index and pre-order written for these rows alone.
struct HandIndex {
  // Child keys in row order under their parent's key; the roots sit under nullopt.
  std::unordered_map<std::optional<std::uint64_t>, std::vector<std::uint64_t>> children;
  std::unordered_map<std::uint64_t, std::size_t> positions;
};
HandIndex hand_index(const std::vector<Row>& rows) {
  HandIndex index;
  std::vector<std::uint64_t> keys;
  keys.reserve(rows.size());
  for (const Row& row : rows) keys.push_back(qor::row_key(row.key));
  index.positions.reserve(rows.size());
  // Every key is registered before a parent is looked up, so a child may come before its parent in
  // `rows`. For a repeated key, emplace keeps the first position.
  for (std::size_t i = 0; i < rows.size(); ++i) index.positions.emplace(keys[i], i);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::optional<std::uint64_t> parent;
    if (rows[i].parent) {
      const std::uint64_t key = qor::row_key(*rows[i].parent);
      // A parent key that no row carries leaves `parent` empty, which lists the row among the
      // roots instead of losing it from the walk.
      if (index.positions.contains(key)) parent = key;
    }
    index.children[parent].push_back(keys[i]);
  }
  return index;
}
// Appends the children of `parent` in row order, each followed at once by its own subtree if it is
// expanded. Started with nullopt at depth 0, it gives "root 0" depth 0, then "root 0/0" depth 1,
// and reaches "root 1" only after the last child of "root 0". A key without children ends the
// recursion.
void hand_walk(const HandIndex& index, std::optional<std::uint64_t> parent, std::uint16_t depth,
               const std::unordered_set<std::uint64_t>& expanded,
               std::vector<qor_pieces::FlatTreeRow>& out) {
  auto found = index.children.find(parent);
  if (found == index.children.end()) return;
  for (std::uint64_t child : found->second) {
    out.push_back({child, depth});
    if (expanded.contains(child)) hand_walk(index, child, depth + 1, expanded, out);
  }
}

void BM_SyncAndFlatten(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  auto rows = std::make_shared<std::vector<Row>>(make_rows(count));
  auto tree =
      qor_pieces::TreeRows<Row>::of([rows] { return *rows; }, [](const Row& r) { return r.key; },
                                    [](const Row& r) { return r.parent; });
  const std::unordered_set<std::uint64_t> expanded = root_keys();
  std::vector<qor_pieces::FlatTreeRow> out;
  for (auto _ : state) {
    tree->sync();
    // clear() keeps the capacity, so later iterations do not pay for growing `out` again.
    out.clear();
    qor_pieces::flatten_tree(
        *tree, std::nullopt, 0,
        [&](std::uint64_t key, std::uint16_t) { return expanded.contains(key); }, out);
    benchmark::DoNotOptimize(out.data());
  }
  // With the roots expanded, each row must come out: 100 roots + 900 children = 1,000 at the
  // smallest size.
  if (out.size() != count) state.SkipWithError("not every row is visible");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void BM_HandSyncAndFlatten(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::vector<Row> rows = make_rows(count);
  const std::unordered_set<std::uint64_t> expanded = root_keys();
  std::vector<qor_pieces::FlatTreeRow> out;
  for (auto _ : state) {
    // Matches the copy that the rows closure in BM_SyncAndFlatten returns by value.
    const std::vector<Row> copy = rows;
    const HandIndex index = hand_index(copy);
    out.clear();
    hand_walk(index, std::nullopt, 0, expanded, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.size() != count) state.SkipWithError("not every row is visible");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// A tree on the recording backend that supports trees, counting updates without logging them.
class NativeBench {
 public:
  explicit NativeBench(std::size_t count) {
    // The reset comes before the host and the signal are created on this thread. The destructor
    // goes the other way: the host is dropped first, then the thread's state.
    qor::reset_thread_state_for_tests();
    host_ = std::make_unique<qor_bench::HeadlessTree>();
    qor_core::with_tree([](qor_core::Tree& t) {
      // The cast is unchecked and relies on HeadlessTree running on a RecordingBackend.
      auto& backend = static_cast<qor_testing::RecordingBackend&>(t.backend());
      backend.script()->capabilities[qor_core::Cap::Tree] = qor_core::SupportLevel::Supported;
      backend.script()->log_updates = false;
      // script_ is static, so this lambda assigns it without capturing `this`. A later NativeBench
      // replaces it, so updates() speaks for the newest one.
      script_ = backend.script();
    });
    rows_ = qor_reactive::Signal<std::vector<Row>>::create(make_rows(count));
    // The signal starts with the even generation, so the odd one is next: from 1,000 rows the
    // changes go to 1,001, 1,000, 1,001, and each write differs from the value it replaces. Both
    // are made here to keep string building out of the timing.
    next_[0] = make_rows(count, 1);
    next_[1] = make_rows(count, 0);
  }
  ~NativeBench() {
    host_.reset();
    qor::reset_thread_state_for_tests();
  }
  qor_core::NodeId build_tree() {
    auto piece = qor_pieces::TreePiece<Row>(
        qor_pieces::TreeSource<Row>([source = rows_] { return source.get(); },
                                    [](const Row& r) { return r.key; },
                                    [](const Row& r) { return r.parent; }),
        [](const qor_pieces::TreeRowSignals<Row>&) {
          return qor_core::AnyPiece();  // rows are never realised here
        });
    const qor_core::NodeId node = std::move(piece).build(host_->root());
    // The expansions arrive as events on the piece's node, so the piece itself has to remember
    // them and send them again after a change.
    for (std::uint64_t key : root_keys()) {
      qor_core::dispatch_event(node.bits(), qor_core::TreeEvent::RowExpanded{key, true});
    }
    // Runs the effects left by building and expanding, so the first change() is not charged for
    // them.
    qor_reactive::drain_effects();
    return node;
  }
  // The next structure: the rows signal written, then the drain.
  void change() {
    // Passed as an lvalue: next_ stays filled for later rounds, and copying the rows is part of
    // the time on both sides.
    rows_.set(next_[generation_++ % 2]);
    qor_reactive::drain_effects();
  }
  qor_reactive::Signal<std::vector<Row>>& rows() { return rows_; }
  std::uint64_t updates() const { return script_->unlogged_updates; }
  qor_core::NodeId root() { return host_->root(); }

 private:
  std::unique_ptr<qor_bench::HeadlessTree> host_;
  qor_reactive::Signal<std::vector<Row>> rows_;
  std::vector<Row> next_[2];
  std::size_t generation_ = 0;
  static inline std::shared_ptr<qor_testing::RecordingBackend::Script> script_;
};

void BM_StructureChange(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  NativeBench bench(count);
  bench.build_tree();
  const std::uint64_t before = bench.updates();
  for (auto _ : state) bench.change();
  // One reload and 100 expansions per change.
  state.counters["updates_per_change"] = benchmark::Counter(
      static_cast<double>(bench.updates() - before) / static_cast<double>(state.iterations()));
  // Counts the nominal size, although every other change carries one row more.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void BM_HandStructureChange(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  NativeBench bench(count);
  // A bare native node without a TreePiece, so the effect below does the indexing, reloading and
  // expanding.
  const qor_core::NodeId node =
      qor_core::add_native_node(bench.root(), "qor.tree", qor_core::TreeProps{}, {});
  const std::unordered_set<std::uint64_t> expanded = root_keys();
  auto index = std::make_shared<HandIndex>();
  // Reading rows.get() inside the effect ties it to the signal that change() writes.
  qor_reactive::Effect::create([rows = bench.rows(), index, node, &expanded] {
    *index = hand_index(rows.get());
    // The reload goes first and the expansions follow, each in a tree use of its own: 1 + 100 =
    // 101 per run.
    qor_core::with_tree([&](qor_core::Tree& t) { qor_core::TreeViews(t).reload_tree(node); });
    for (std::uint64_t key : expanded) {
      qor_core::with_tree([&](qor_core::Tree& t) {
        qor_core::TreeViews(t).set_tree_row_expanded(node, key, true);
      });
    }
  });
  const std::uint64_t before = bench.updates();
  for (auto _ : state) bench.change();
  state.counters["updates_per_change"] = benchmark::Counter(
      static_cast<double>(bench.updates() - before) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// The sizes are multiples of kRoots, as make_rows needs, giving 9, 99 and 999 children per root.
BENCHMARK(BM_SyncAndFlatten)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandSyncAndFlatten)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructureChange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandStructureChange)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
