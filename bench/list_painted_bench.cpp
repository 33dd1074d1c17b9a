// The keyed List over a model store of 1,000, 10,000 and 100,000 records on the real GTK backend,
// against a GtkListView over a GtkStringList whose factory binds a GtkLabel, both in the same
// window with rows of the same height. Each step changes the rows and runs the main context until
// the frame after it is painted: a record inserted in the middle (off screen) and removed, and
// one inserted at the top (on screen) and removed. Counter: rows_filled per step, the rows bound
// (built or rebound) for it; a change should fill only the rows it brings on screen. Run ours and
// the yardstick alternating (--benchmark_enable_random_interleaving) and compare medians.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lists/list_views.hpp"
#include "painted_window.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "store_records.hpp"

namespace {

using qor_core::GRef;
using qor_core::NodeId;

constexpr int kWidth = 400;
constexpr int kHeight = 600;
// Our rows are this tall (the list cell's insets around a label); the yardstick's labels too.
constexpr int kRowHeight = 44;

using qor_bench::have_display;

using qor_bench::Record;
using qor_bench::RowLabel;
using qor_bench::Store;

// Where a step inserts its record and removes it again.
enum class Place : std::uint8_t { Middle, Top };

// Our List of `rows` store records (ids 1..rows), each row a label, in a painted window.
class OurList {
 public:
  explicit OurList(std::size_t rows) : rows_(rows) {
    GtkWidget* content = gtk_fixed_new();
    auto backend = std::make_unique<qor_toolkit_gtk::GtkBackend>();
    backend->set_main_content(content);
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), GRef<GObject>::retain(G_OBJECT(content)), kWidth, kHeight));
    qor_core::install_reactive_hooks();
    owner_ = qor_reactive::create_child_owner();
    store_ = Store::create();
    std::vector<Record> records;
    records.reserve(rows);
    for (std::size_t i = 1; i <= rows; ++i) records.push_back(Record{i});
    store_.load("load", std::move(records));
    auto row = qor::share_fn<qor_core::AnyPiece(const qor_pieces::StoreRows::RowSignals&)>(
        [](const qor_pieces::StoreRows::RowSignals& r) {
          return qor_core::box_piece(RowLabel(fmt::format("item {}", r.id.get_untracked())));
        });
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    list_ = qor_reactive::with_owner(owner_, [&] {
      return qor_pieces::List(qor_pieces::StoreRows::all(store_), row).build(root);
    });
    qor_core::relayout();
    window_.emplace(content);
    outer_ = GTK_WIDGET(qor_core::with_tree([&](qor_core::Tree& t) {
                          return qor_core::TreeStructure(t).native_handle(list_);
                        })->get());
    for (int i = 0; i < 3; ++i) window_->drawn_frame();
  }
  ~OurList() {
    window_.reset();
    qor_reactive::dispose_owner(owner_);
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
  }

  void insert_and_remove(Place place) {
    const std::uint64_t id = rows_ + 1;
    store_.insert_record(id, qor_model::share_value(Record{id}),
                         place == Place::Top ? 0 : rows_ / 2);
    window_->drawn_frame();
    store_.remove(id);
    window_->drawn_frame();
  }
  std::uint64_t rows_filled() const {
    return qor_toolkit_gtk::list_view_state(outer_)->rows_filled;
  }

 private:
  std::size_t rows_;
  qor_reactive::OwnerKey owner_;
  Store store_;
  NodeId list_;
  GtkWidget* outer_ = nullptr;
  std::optional<qor_bench::PaintedWindow> window_;
};

// The yardstick: a GtkListView over a GtkStringList, labels as tall as our rows.
class GtkList {
 public:
  explicit GtkList(std::size_t rows) : rows_(rows) {
    strings_ = GRef<GtkStringList>::adopt(gtk_string_list_new(nullptr));
    std::vector<std::string> texts;
    texts.reserve(rows);
    for (std::size_t i = 1; i <= rows; ++i) texts.push_back(fmt::format("item {}", i));
    std::vector<const char*> pointers;
    pointers.reserve(rows + 1);
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    gtk_string_list_splice(strings_.get(), 0, 0, pointers.data());
    GtkListItemFactory* factory = qor_bench::counting_label_factory(filled_.get(), kRowHeight);
    auto* selection =
        gtk_single_selection_new(G_LIST_MODEL(g_object_ref(G_OBJECT(strings_.get()))));
    GtkWidget* view = gtk_list_view_new(GTK_SELECTION_MODEL(selection), factory);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
    window_.emplace(scrolled);
    for (int i = 0; i < 3; ++i) window_->drawn_frame();
  }

  void insert_and_remove(Place place) {
    const guint at = place == Place::Top ? 0 : static_cast<guint>(rows_ / 2);
    const char* added[] = {"item 0", nullptr};
    gtk_string_list_splice(strings_.get(), at, 0, added);
    window_->drawn_frame();
    gtk_string_list_splice(strings_.get(), at, 1, nullptr);
    window_->drawn_frame();
  }
  std::uint64_t rows_filled() const { return *filled_; }

 private:
  std::size_t rows_;
  GRef<GtkStringList> strings_;
  std::shared_ptr<std::uint64_t> filled_ = std::make_shared<std::uint64_t>(0);
  std::optional<qor_bench::PaintedWindow> window_;
};

template <class Subject, Place Where>
void insert_remove_painted(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  Subject subject(static_cast<std::size_t>(state.range(0)));
  const std::uint64_t before = subject.rows_filled();
  for (auto _ : state) subject.insert_and_remove(Where);
  // Two steps an iteration: the insert and the remove.
  state.counters["rows_filled"] = static_cast<double>(subject.rows_filled() - before) /
                                  (2.0 * static_cast<double>(state.iterations()));
}

void list_insert_remove_middle_painted(benchmark::State& s) {
  insert_remove_painted<OurList, Place::Middle>(s);
}
void gtk_insert_remove_middle_painted(benchmark::State& s) {
  insert_remove_painted<GtkList, Place::Middle>(s);
}
void list_insert_remove_top_painted(benchmark::State& s) {
  insert_remove_painted<OurList, Place::Top>(s);
}
void gtk_insert_remove_top_painted(benchmark::State& s) {
  insert_remove_painted<GtkList, Place::Top>(s);
}

#define QOR_PAINTED_BENCH(name) \
  BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
QOR_PAINTED_BENCH(list_insert_remove_middle_painted);
QOR_PAINTED_BENCH(gtk_insert_remove_middle_painted);
QOR_PAINTED_BENCH(list_insert_remove_top_painted);
QOR_PAINTED_BENCH(gtk_insert_remove_top_painted);

}  // namespace

BENCHMARK_MAIN();
