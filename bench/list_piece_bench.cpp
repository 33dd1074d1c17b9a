// The keyed List over a model store of 1,000, 10,000 and 100,000 records with 20 rows realised, on
// the recording backend: each step runs from the store write to the end of the drain and of the
// selection task it posts, then rebinds the 20 shown rows as the native list would. Steps over
// all of the store's records: insert a record in the middle and remove it, move a row locally
// (through the list's own move, then the application's handler) and from the application; over
// the records a query accepts: the same insert and remove, and a filter to every second record
// and back (which tests every record); over the ids an application closure yields: the same
// insert and remove, and the same filter (which takes every second id). Counters: rows
// built per change (should be 0, whatever the row count) and nanoseconds per row. The yardstick is
// GTK under the display: a GtkListView over a GtkStringList with 20 GtkLabel rows visible, doing
// the same changes.
//
// List item titles: 1,000 realised native list items whose reactive titles all read one signal.
// One write that changes every title (each item's watcher sends one update to the tree), and one
// that re-runs every watcher and changes no title, which must make no backend call (counted as
// backend_calls_per_write; the run fails if there is any). The yardstick is gtk_label_set_text on
// 1,000 GtkLabels shown in a window, alone and followed by the main loop's turn until idle.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/view_callbacks.hpp"
#include "qor_model/model_change.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_pieces/structure/list_item.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/recording_backend.hpp"
#include "store_records.hpp"

namespace {

using qor_core::NodeId;
using qor_testing::RecordingBackend;

constexpr std::size_t kVisible = 20;

using qor_bench::Record;
using qor_bench::RowLabel;
using qor_bench::Store;

// How the List reads the store: all of its records, the records a query accepts, or the ids an
// application closure yields. Both filters can keep every second record (the odd ids).
enum class RowsKind : std::uint8_t { AllRecords, Filtered, IdClosure };

// A store-backed List with the first rows realised; the store's ids are 1..rows.
class BenchItems {
 public:
  BenchItems(std::size_t rows, RowsKind kind) : rows_(rows) {
    qor::reset_thread_state_for_tests();
    qor_testing::install_reactive_posters();
    loop_.emplace();
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
    auto backend = std::make_unique<RecordingBackend>();
    backend->script()->log_placements = false;
    log_ = backend->log();
    views_ = backend->view_bindings();
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), RecordingBackend::make_widget("1v1"), 800, 600));

    store_ = Store::create();
    std::vector<Record> records;
    records.reserve(rows);
    for (std::size_t i = 1; i <= rows; ++i) records.push_back(Record{i});
    store_.load("load", std::move(records));
    every_second_ = qor_reactive::Signal<bool>::create(false);
    selected_ = qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::uint64_t{1});

    auto ids = [store = store_, every_second = every_second_] {
      std::vector<std::uint64_t> all = store.keys();
      if (!every_second.get()) return all;
      std::vector<std::uint64_t> half;
      half.reserve(all.size() / 2 + 1);
      for (std::size_t i = 0; i < all.size(); i += 2) half.push_back(all[i]);
      return half;
    };
    auto row = qor::share_fn<qor_core::AnyPiece(const qor_pieces::StoreRows::RowSignals&)>(
        [built = built_](const qor_pieces::StoreRows::RowSignals& r) {
          ++*built;
          return qor_core::box_piece(RowLabel(fmt::format("item {}", r.id.get_untracked())));
        });
    std::shared_ptr<qor_pieces::StoreRows> source;
    switch (kind) {
      case RowsKind::AllRecords:
        source = qor_pieces::StoreRows::all(store_);
        break;
      case RowsKind::Filtered:
        source = qor_pieces::StoreRows::matching(
            store_, [every_second = every_second_] { return every_second.get(); },
            [](bool every_second, const Record& r) { return !every_second || r.id % 2 == 1; });
        break;
      case RowsKind::IdClosure:
        source = qor_pieces::StoreRows::filtered(store_, ids);
        break;
    }
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    list_ =
        qor_pieces::List(std::move(source), row)
            .selection(qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(selected_))
            .reorder({qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                          [store = store_](std::uint64_t from, std::uint64_t to) {
                            store.move_to(from, to);
                          }),
                      std::nullopt, true})
            .build(root);
    for (std::size_t i = 0; i < kVisible; ++i) {
      items_.push_back(RecordingBackend::make_widget("item" + std::to_string(i)));
    }
    settle();
    show_rows();
    *built_ = 0;
    refreshes_ = 0;
  }
  ~BenchItems() {
    qor_core::install_tree(nullptr);
    items_.clear();
    loop_.reset();
    qor::reset_thread_state_for_tests();
  }

  // The drain of the writes so far, then the tasks it posted.
  void settle() {
    qor_reactive::drain_effects();
    loop_->run_until_idle();
    for (const std::string& line : *log_) {
      if (line.ends_with(" reload")) ++refreshes_;
    }
    log_->clear();
  }
  // The native list showing the first rows again in the same items: the cells are rebound.
  void show_rows() {
    const qor_core::ListCallbacks& view = views_->lists.begin()->second;
    (*view.item_count)();
    for (std::size_t i = 0; i < kVisible; ++i) (*view.bind_row)(i, items_[i].get());
  }
  void step() {
    settle();
    show_rows();
  }

  void insert_and_remove_middle() {
    const std::uint64_t id = rows_ + 1;
    store_.insert_record(id, qor_model::share_value(Record{id}), rows_ / 2);
    step();
    store_.remove(id);
    step();
  }
  void filter_and_back() {
    every_second_.set(true);
    step();
    every_second_.set(false);
    step();
  }
  // The native list's own move: the caches move at once, the handler moves the record.
  void move_locally() {
    const qor_core::SharedListSource source = qor_core::with_tree([&](qor_core::Tree& t) {
                                                return qor_core::TreeLists(t).list_source(list_);
                                              }).value();
    (*source->reorder->mover)(0, rows_ / 2);
    step();
    (*source->reorder->mover)(rows_ / 2, 0);
    step();
  }
  void move_from_the_application() {
    store_.move_to(0, rows_ / 2);
    step();
    store_.move_to(rows_ / 2, 0);
    step();
  }
  int built() const { return *built_; }
  int refreshes() const { return refreshes_; }

 private:
  std::size_t rows_;
  std::optional<qor_testing::ManualLoop> loop_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<RecordingBackend::ViewBindings> views_;
  Store store_;
  qor_reactive::Signal<bool> every_second_;
  qor_reactive::Signal<std::optional<std::uint64_t>> selected_;
  std::shared_ptr<int> built_ = std::make_shared<int>(0);
  int refreshes_ = 0;
  NodeId list_;
  std::vector<qor_core::GRef<GObject>> items_;
};

template <void (BenchItems::*Change)(), RowsKind Kind = RowsKind::AllRecords>
void list_piece_change(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  BenchItems items(rows, Kind);
  for (auto _ : state) (items.*Change)();
  // Each iteration is two changes.
  const double changes = 2.0 * static_cast<double>(state.iterations());
  state.counters["rows_built_per_change"] = static_cast<double>(items.built()) / changes;
  state.counters["refreshes_per_change"] = static_cast<double>(items.refreshes()) / changes;
  state.counters["ns_per_row"] =
      benchmark::Counter(changes * static_cast<double>(rows),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The store's own share: the same writes with no list reading the store.
void store_writes_alone(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  qor::reset_thread_state_for_tests();
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
  Store store = Store::create();
  std::vector<Record> records;
  for (std::size_t i = 1; i <= rows; ++i) records.push_back(Record{i});
  store.load("load", std::move(records));
  for (auto _ : state) {
    store.insert_record(rows + 1, qor_model::share_value(Record{rows + 1}), rows / 2);
    store.remove(rows + 1);
    store.move_to(0, rows / 2);
    store.move_to(rows / 2, 0);
  }
  qor::reset_thread_state_for_tests();
}

// 1,000 records removed one by one from the middle of a store of the given size, each remove its
// own transaction; the store is filled again untimed. The cost per remove must not grow with the
// records removed nor with the store.
void store_remove_one_by_one(benchmark::State& state) {
  constexpr std::size_t kRemoved = 1000;
  const auto rows = static_cast<std::size_t>(state.range(0));
  qor::reset_thread_state_for_tests();
  qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
  Store store = Store::create();
  auto fill = [&] {
    std::vector<Record> records;
    records.reserve(rows);
    for (std::size_t i = 1; i <= rows; ++i) records.push_back(Record{i});
    store.load("load", std::move(records));
  };
  fill();
  const std::size_t first = (rows - kRemoved) / 2 + 1;
  for (auto _ : state) {
    for (std::size_t id = first; id < first + kRemoved; ++id) store.remove(id);
    state.PauseTiming();
    fill();
    state.ResumeTiming();
  }
  state.counters["ns_per_remove"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRemoved),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  qor::reset_thread_state_for_tests();
}

// ---- The yardstick: a plain GtkListView under the display.

bool have_display() {
  static const bool display = gtk_init_check();
  return display;
}

void setup_label(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  gtk_list_item_set_child(item, gtk_label_new(""));
}
void bind_label(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
  gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(text));
}
// Items are "item <n>"; the odd ones are kept.
gboolean every_second_item(gpointer item, gpointer) {
  const char* text = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
  return (std::strtoull(text + 5, nullptr, 10) % 2) == 1;
}

class GtkItems {
 public:
  explicit GtkItems(std::size_t rows) : rows_(rows) {
    held_strings_ = qor_core::GRef<GtkStringList>::adopt(gtk_string_list_new(nullptr));
    strings_ = held_strings_.get();
    std::vector<std::string> texts;
    texts.reserve(rows);
    std::vector<const char*> pointers;
    pointers.reserve(rows + 1);
    for (std::size_t i = 1; i <= rows; ++i) texts.push_back(fmt::format("item {}", i));
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    gtk_string_list_splice(strings_, 0, 0, pointers.data());
    held_filter_ =
        qor_core::GRef<GtkCustomFilter>::adopt(gtk_custom_filter_new(nullptr, nullptr, nullptr));
    filter_ = held_filter_.get();
    auto* filtered = gtk_filter_list_model_new(G_LIST_MODEL(g_object_ref(strings_)),
                                               GTK_FILTER(g_object_ref(filter_)));
    auto* selection = gtk_single_selection_new(G_LIST_MODEL(filtered));
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(setup_label), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(bind_label), nullptr);
    GtkWidget* view = gtk_list_view_new(GTK_SELECTION_MODEL(selection), factory);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
    window_ = gtk_window_new();
    // About 20 rows of labels.
    gtk_window_set_default_size(GTK_WINDOW(window_), 300, 20 * 20);
    gtk_window_set_child(GTK_WINDOW(window_), scrolled);
    gtk_window_present(GTK_WINDOW(window_));
    settle();
  }
  ~GtkItems() {
    gtk_window_destroy(GTK_WINDOW(window_));
    settle();
  }
  static void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  void insert_and_remove_middle() {
    const char* added[] = {"item 0", nullptr};
    gtk_string_list_splice(strings_, rows_ / 2, 0, added);
    settle();
    gtk_string_list_splice(strings_, rows_ / 2, 1, nullptr);
    settle();
  }
  void filter_and_back() {
    gtk_custom_filter_set_filter_func(filter_, every_second_item, nullptr, nullptr);
    settle();
    gtk_custom_filter_set_filter_func(filter_, nullptr, nullptr, nullptr);
    settle();
  }
  void move(std::size_t from, std::size_t to) {
    const std::string text = gtk_string_list_get_string(strings_, from);
    gtk_string_list_remove(strings_, from);
    const char* moved[] = {text.c_str(), nullptr};
    gtk_string_list_splice(strings_, to, 0, moved);
    settle();
  }
  void move_and_back() {
    move(0, rows_ / 2);
    move(rows_ / 2, 0);
  }

 private:
  std::size_t rows_;
  qor_core::GRef<GtkStringList> held_strings_;
  qor_core::GRef<GtkCustomFilter> held_filter_;
  GtkStringList* strings_ = nullptr;
  GtkCustomFilter* filter_ = nullptr;
  GtkWidget* window_ = nullptr;
};

template <void (GtkItems::*Change)()>
void gtk_list_view_change(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const auto rows = static_cast<std::size_t>(state.range(0));
  GtkItems items(rows);
  for (auto _ : state) (items.*Change)();
  state.counters["ns_per_row"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()) * static_cast<double>(rows),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void list_insert_remove_middle(benchmark::State& s) {
  list_piece_change<&BenchItems::insert_and_remove_middle>(s);
}
void list_filter_every_second(benchmark::State& s) {
  list_piece_change<&BenchItems::filter_and_back, RowsKind::IdClosure>(s);
}
void list_query_every_second(benchmark::State& s) {
  list_piece_change<&BenchItems::filter_and_back, RowsKind::Filtered>(s);
}
void list_filtered_insert_remove_middle(benchmark::State& s) {
  list_piece_change<&BenchItems::insert_and_remove_middle, RowsKind::Filtered>(s);
}
// The application's id closure hands over every id at each change: that part grows with the rows.
void list_id_closure_insert_remove_middle(benchmark::State& s) {
  list_piece_change<&BenchItems::insert_and_remove_middle, RowsKind::IdClosure>(s);
}
void list_move_locally(benchmark::State& s) { list_piece_change<&BenchItems::move_locally>(s); }
void list_move_from_the_application(benchmark::State& s) {
  list_piece_change<&BenchItems::move_from_the_application>(s);
}
void gtk_insert_remove_middle(benchmark::State& s) {
  gtk_list_view_change<&GtkItems::insert_and_remove_middle>(s);
}
void gtk_filter_every_second(benchmark::State& s) {
  gtk_list_view_change<&GtkItems::filter_and_back>(s);
}
void gtk_move(benchmark::State& s) { gtk_list_view_change<&GtkItems::move_and_back>(s); }

// ---- List item titles.

constexpr std::size_t kItems = 1000;

// Two texts per item: "item <n> round 0" and "item <n> round 1".
using Texts = std::array<std::vector<std::string>, 2>;
Texts item_texts() {
  Texts texts;
  for (std::size_t i = 0; i < kItems; ++i) {
    for (std::size_t round = 0; round < 2; ++round) {
      texts[round].push_back(fmt::format("item {} round {}", i + 1, round));
    }
  }
  return texts;
}

// A List of 1,000 native list items, all realised in cells of their own; each title shows the
// record's id and `round`, and also reads `tick`.
class RealisedListItems {
 public:
  RealisedListItems() {
    qor::reset_thread_state_for_tests();
    qor_testing::install_reactive_posters();
    loop_.emplace();
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
    auto backend = std::make_unique<RecordingBackend>();
    backend->script()->log_placements = false;
    backend->script()->capabilities[qor_core::Cap::ListItem] = qor_core::SupportLevel::Supported;
    backend->script()->log_updates = false;
    log_ = backend->log();
    script_ = backend->script();
    views_ = backend->view_bindings();
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), RecordingBackend::make_widget("1v1"), 800, 600));

    store_ = Store::create();
    std::vector<Record> records;
    for (std::size_t i = 1; i <= kItems; ++i) records.push_back(Record{i});
    store_.load("load", std::move(records));
    round_ = qor_reactive::Signal<int>::create(0);
    tick_ = qor_reactive::Signal<int>::create(0);
    // The texts are made before timing, as the yardstick's are.
    auto texts = std::make_shared<const Texts>(item_texts());
    auto row = qor::share_fn<qor_core::AnyPiece(const qor_pieces::StoreRows::RowSignals&)>(
        [round = round_, tick = tick_, texts](const qor_pieces::StoreRows::RowSignals& r) {
          const std::uint64_t index = r.id.get_untracked() - 1;
          return qor_core::box_piece(qor_pieces::ListItem(
              qor_pieces::Source<std::string>::reactive([round, tick, texts, index] {
                (void)tick.get();
                return (*texts)[static_cast<std::size_t>(round.get() % 2)][index];
              })));
        });
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    qor_pieces::List(qor_pieces::StoreRows::all(store_), row).build(root);
    settle();
    const qor_core::ListCallbacks& view = views_->lists.begin()->second;
    (*view.item_count)();
    for (std::size_t i = 0; i < kItems; ++i) {
      cells_.push_back(RecordingBackend::make_widget("cell" + std::to_string(i)));
      (*view.bind_row)(i, cells_.back().get());
    }
    settle();
  }
  ~RealisedListItems() {
    qor_core::install_tree(nullptr);
    cells_.clear();
    loop_.reset();
    qor::reset_thread_state_for_tests();
  }

  // Each returns the backend calls the write made, through the drain and the tasks it posted.
  std::size_t change_every_title() { return write(round_); }
  std::size_t change_no_title() { return write(tick_); }
  // Realised items whose title reached the backend as a "qor.list_item" node.
  std::size_t list_items() const { return list_items_; }

 private:
  std::size_t write(qor_reactive::Signal<int>& signal) {
    signal.set(signal.get_untracked() + 1);
    return settle();
  }
  std::size_t settle() {
    qor_reactive::drain_effects();
    loop_->run_until_idle();
    const std::size_t calls = log_->size() + std::exchange(script_->unlogged_updates, 0);
    for (const std::string& line : *log_) {
      if (line.starts_with("create ") && line.ends_with(" qor.list_item")) ++list_items_;
    }
    log_->clear();
    return calls;
  }

  std::optional<qor_testing::ManualLoop> loop_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<RecordingBackend::Script> script_;
  std::shared_ptr<RecordingBackend::ViewBindings> views_;
  Store store_;
  qor_reactive::Signal<int> round_;
  qor_reactive::Signal<int> tick_;
  std::vector<qor_core::GRef<GObject>> cells_;
  std::size_t list_items_ = 0;
};

void list_item_titles(benchmark::State& state, bool change) {
  RealisedListItems items;
  if (items.list_items() != kItems) {
    state.SkipWithError("the items were not all realised as native list items");
    return;
  }
  std::size_t calls = 0;
  for (auto _ : state) {
    calls += change ? items.change_every_title() : items.change_no_title();
  }
  const double writes = static_cast<double>(state.iterations());
  state.counters["backend_calls_per_write"] = static_cast<double>(calls) / writes;
  state.counters["ns_per_item"] = benchmark::Counter(
      writes * kItems, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (!change && calls != 0)
    state.SkipWithError("a write that changes no title reached the backend");
}
void list_item_titles_all_change(benchmark::State& s) { list_item_titles(s, true); }
void list_item_titles_none_change(benchmark::State& s) { list_item_titles(s, false); }

// 1,000 labels shown in a window; each iteration gives every label a new text.
void gtk_label_set_text_1000(benchmark::State& state, bool with_frame) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const Texts texts = item_texts();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  std::vector<GtkLabel*> labels;
  for (std::size_t i = 0; i < kItems; ++i) {
    GtkWidget* label = gtk_label_new(texts[0][i].c_str());
    gtk_box_append(GTK_BOX(box), label);
    labels.push_back(GTK_LABEL(label));
  }
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), box);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 400);
  gtk_window_set_child(GTK_WINDOW(window), scrolled);
  gtk_window_present(GTK_WINDOW(window));
  GtkItems::settle();
  std::size_t round = 0;
  for (auto _ : state) {
    round = 1 - round;
    for (std::size_t i = 0; i < kItems; ++i) gtk_label_set_text(labels[i], texts[round][i].c_str());
    if (with_frame) GtkItems::settle();
  }
  state.counters["ns_per_item"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kItems,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gtk_window_destroy(GTK_WINDOW(window));
  GtkItems::settle();
}
void gtk_label_set_text_alone(benchmark::State& s) { gtk_label_set_text_1000(s, false); }
void gtk_label_set_text_and_frame(benchmark::State& s) { gtk_label_set_text_1000(s, true); }

BENCHMARK(list_item_titles_all_change)->Unit(benchmark::kMicrosecond);
BENCHMARK(list_item_titles_none_change)->Unit(benchmark::kMicrosecond);
BENCHMARK(gtk_label_set_text_alone)->Unit(benchmark::kMicrosecond);
BENCHMARK(gtk_label_set_text_and_frame)->Unit(benchmark::kMicrosecond);

#define QOR_LIST_BENCH(name) \
  BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
QOR_LIST_BENCH(list_insert_remove_middle);
QOR_LIST_BENCH(list_filtered_insert_remove_middle);
QOR_LIST_BENCH(list_filter_every_second);
QOR_LIST_BENCH(list_query_every_second);
QOR_LIST_BENCH(list_id_closure_insert_remove_middle);
QOR_LIST_BENCH(list_move_locally);
QOR_LIST_BENCH(list_move_from_the_application);
QOR_LIST_BENCH(store_writes_alone);
QOR_LIST_BENCH(store_remove_one_by_one);
QOR_LIST_BENCH(gtk_insert_remove_middle);
QOR_LIST_BENCH(gtk_filter_every_second);
QOR_LIST_BENCH(gtk_move);

}  // namespace

BENCHMARK_MAIN();
