// Qor Loom's Items page with 10,000 items on screen: adding an item, filtering by a letter and
// toggling an item's done flag, each timed from the change to the end of the frame that shows it
// or to the end of the save of all items to the preference store, whichever comes later (the
// save is written off the main thread, alongside the frame). The same three steps on a bare
// GtkListView over a GtkStringList are the yardstick, and the save alone gives its share.
//
// The reported time is the mean over the iterations; one write that stalls on the disk moves it
// far, so each step also reports its median ("median_ms"), its slowest run ("max_ms"), the
// median up to the paint alone ("paint_median_ms") and how long the save went on after the paint
// ("save_past_paint_median_ms"). loom_save splits the save into its encoding and its write.
//
// loom_items_change: the Items page alone on the recording backend over 1,000, 10,000 and
// 100,000 items, with a search active and done items hidden. Each step is two changes (an edit
// and its reverse: flip one item's done flag, rename one item out of the search and back, add an
// item and delete it, move one item from the middle to the top and back), each timed from the
// write to the end of the drain and of the tasks it posts, then the 20 shown rows rebound as the
// native list would. The page's cost per change must not grow with the items; the save, which
// encodes every item by design, is left out (loom_save times it).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_root.hpp"
#include "model/item.hpp"
#include "model/scene.hpp"
#include "pages/pages.hpp"
#include "painted_frames.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_model/store_snapshot.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/recording_backend.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace {

using qor_bench::Clock;
constexpr int kItems = 10'000;
constexpr std::array<std::string_view, 3> kWords{"Note", "Idea", "Plan"};

bool have_display() {
  static const bool display = [] {
    if (!gtk_init_check()) return false;
    (void)qor_core::install_glib_posters();
    qor_core::install_reactive_hooks();
    return true;
  }();
  return display;
}

// A fresh preference folder for this process, holding `count` items.
void store_items(int count) {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qor-loom-items-XXXXXX");
    const char* made = mkdtemp(pattern.data());
    return std::filesystem::path(made != nullptr ? made : "/tmp");
  }();
  setenv("QOR_PREFS_DIR", dir.c_str(), 1);
  std::vector<qorapp::model::Item> items;
  for (int i = 1; i <= count; ++i) {
    items.push_back({static_cast<std::uint64_t>(i),
                     std::string(kWords[i % kWords.size()]) + " " + std::to_string(i), false,
                     qorapp::model::Kind::Note, qorapp::model::Tint::Blue});
  }
  qor_part_preferences::prefs_set(qorapp::model::kItemsKey, qorapp::model::items_json(items));
}

// A window showing `child`, whose painted frames time the changes.
struct Window {
  GtkWidget* window = nullptr;
  std::unique_ptr<qor_bench::PaintedFrames> frames;

  explicit Window(GtkWidget* child) : window(qor_bench::present_in_window(child)) {
    frames = std::make_unique<qor_bench::PaintedFrames>(window);
  }
  ~Window() {
    frames.reset();
    gtk_window_destroy(GTK_WINDOW(window));
  }
  void next_frame() const { frames->next_frame(); }
  struct Timing {
    double total = 0;       // from the change to the end of the paint or of the save
    double past_paint = 0;  // how long the save went on after the paint
  };
  // The change made at the start of the next frame, timed to the end of its paint or of the
  // save it queued when that ends later.
  Timing change_in_next_frame(const std::function<void()>& change) const {
    const qor_bench::FrameTiming timing =
        frames->change_in_next_frame(change, [] { qor_app::flush_saves(); });
    return {timing.settled, timing.settled - timing.painted};
  }
};

enum class Step : std::uint8_t { Add = 0, Filter = 1, ToggleDone = 2 };

using qor_bench::max_of;
using qor_bench::mean;
using qor_bench::median;

// Times `change` up to the end of the painted frame that shows it; `reset` runs untimed before
// it. Loom's changes run in a batch, as the framework runs an event's or a command's handler, so
// their effects (the list, the save) run before the frame is laid out and painted.
template <class Reset, class Change>
void timed_steps(benchmark::State& state, const Window& window, Reset reset, Change change) {
  const std::function<void()> step = change;
  std::vector<double> totals;
  std::vector<double> paints;
  std::vector<double> past_paints;
  for (auto _ : state) {
    reset();
    window.next_frame();
    const Window::Timing timing = window.change_in_next_frame(step);
    state.SetIterationTime(timing.total);
    totals.push_back(1000.0 * timing.total);
    paints.push_back(1000.0 * (timing.total - timing.past_paint));
    past_paints.push_back(1000.0 * timing.past_paint);
  }
  state.counters["median_ms"] = median(totals);
  state.counters["max_ms"] = max_of(totals);
  state.counters["paint_median_ms"] = median(paints);
  state.counters["save_past_paint_median_ms"] = median(past_paints);
  state.counters["save_past_paint_mean_ms"] = mean(past_paints);
}

void loom_items(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  store_items(kItems);
  const auto step = static_cast<Step>(state.range(0));
  auto content = qor_core::GRef<GObject>::retain(G_OBJECT(gtk_fixed_new()));
  qor_core::install_tree(std::make_unique<qor_core::Tree>(
      std::make_unique<qor_toolkit_gtk::GtkBackend>(qor_contract::build_renderer_registry()),
      content, 400, 600));
  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
  const qorapp::model::Scene scene = qor_reactive::with_owner(owner, [] {
    qorapp::RootContent root = qorapp::prepare_root_content();
    qor_core::build_any(qorapp::pages::items_page(), qor_core::with_tree([](qor_core::Tree& t) {
                          return qor_core::TreeStructure(t).root();
                        }));
    return root.scene;
  });
  qor_core::relayout();
  {
    const Window window(GTK_WIDGET(content.get()));
    window.next_frame();
    state.counters["items"] = static_cast<double>(scene.store.size());
    switch (step) {
      case Step::Add:
        timed_steps(
            state, window, [] {}, [&] { qor_reactive::batch([&] { scene.create_item(); }); });
        break;
      case Step::Filter:
        timed_steps(
            state, window, [&] { qor_reactive::batch([&] { scene.search.set(""); }); },
            [&] { qor_reactive::batch([&] { scene.search.set("d"); }); });
        break;
      case Step::ToggleDone:
        timed_steps(
            state, window, [] {}, [&] { qor_reactive::batch([&] { scene.toggle_done(1); }); });
        break;
    }
    gtk_window_set_child(GTK_WINDOW(window.window), nullptr);
  }
  qor_reactive::dispose_owner(owner);
  qor_core::install_tree(nullptr);
}
BENCHMARK(loom_items)
    ->ArgName("step")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The save alone, on the calling thread: the copy of every item the main thread makes, their
// encoding and the rewrite of the preference file (the last two on the writer thread in Loom).
// The counters split it into those three (medians, milliseconds).
void loom_save(benchmark::State& state) {
  store_items(kItems + 1);
  const std::string json = qor_part_preferences::prefs_get(qorapp::model::kItemsKey).value_or("");
  auto items = qorapp::model::parse_items_json(json);
  if (!items.ok()) {
    state.SkipWithError("stored items do not read back");
    return;
  }
  const auto store = qor_model::ModelStore<qorapp::model::Item>::create();
  store.load("load", std::move(items).value());
  std::vector<double> copies;
  std::vector<double> encodes;
  std::vector<double> writes;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const qor_model::StoreSnapshot snapshot = qor_model::StoreSnapshot::of(store);
    const Clock::time_point copied = Clock::now();
    const std::string text = snapshot.to_json().value();
    const Clock::time_point encoded = Clock::now();
    benchmark::DoNotOptimize(qor_part_preferences::prefs_set(qorapp::model::kItemsKey, text));
    const Clock::time_point written = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(written - start).count());
    copies.push_back(std::chrono::duration<double, std::milli>(copied - start).count());
    encodes.push_back(std::chrono::duration<double, std::milli>(encoded - copied).count());
    writes.push_back(std::chrono::duration<double, std::milli>(written - encoded).count());
  }
  state.counters["copy_median_ms"] = median(copies);
  state.counters["encode_median_ms"] = median(encodes);
  state.counters["write_median_ms"] = median(writes);
  state.counters["write_max_ms"] = max_of(writes);
}
BENCHMARK(loom_save)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// ---- The Items page's own cost per change, headless.

enum class ItemsChange : std::uint8_t { ToggleDone = 0, Rename = 1, AddRemove = 2, Move = 3 };

// The Items page over `count` items named as in store_items, every fourth one done, searching
// for "a" (the ideas and plans) with done items hidden. The Scene is made without its save.
class HeadlessItemsPage {
 public:
  static constexpr std::size_t kShown = 20;

  explicit HeadlessItemsPage(std::size_t count) : count_(count) {
    qor::reset_thread_state_for_tests();
    qor_testing::install_reactive_posters();
    loop_.emplace();
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
    auto backend = std::make_unique<qor_testing::RecordingBackend>();
    backend->script()->log_placements = false;
    log_ = backend->log();
    views_ = backend->view_bindings();
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), 800, 600));
    store_items(0);  // a fresh preference folder for the show-done switch

    auto store = qor_model::ModelStore<qorapp::model::Item>::create();
    std::vector<qorapp::model::Item> items;
    items.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) items.push_back(item(i, i % 4 == 0));
    store.load("load", std::move(items));
    owner_ = qor_reactive::create_owner_under(qor_reactive::root_owner());
    scene_ = qor_reactive::with_owner(owner_, [&] {
      qorapp::model::Scene scene{
          store,
          qor_reactive::Signal<qor_pieces::SectionValue>::create(
              qorapp::model::section_value(qorapp::model::Section::Items)),
          qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt),
          qor_reactive::Signal<std::string>::create(std::string("a")),
          qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt)};
      qor_reactive::provide_context(owner_, scene);
      qorapp::model::show_done_pref().set(false);
      qor_core::build_any(qorapp::pages::items_page(), qor_core::with_tree([](qor_core::Tree& t) {
                            return qor_core::TreeStructure(t).root();
                          }));
      return scene;
    });
    for (std::size_t i = 0; i < kShown; ++i) {
      cells_.push_back(qor_testing::RecordingBackend::make_widget("cell" + std::to_string(i)));
    }
    settle();
  }
  ~HeadlessItemsPage() {
    qor_reactive::dispose_owner(owner_);
    qor_core::install_tree(nullptr);
    cells_.clear();
    loop_.reset();
    qor::reset_thread_state_for_tests();
  }

  // Two changes, each settled.
  void change(ItemsChange kind) {
    // An idea in the middle: shown by the search, not done.
    const std::uint64_t middle = count_ / 2 - (count_ / 2) % 12 + 1;
    switch (kind) {
      case ItemsChange::ToggleDone:
        apply([&] { scene_->toggle_done(middle); });
        apply([&] { scene_->toggle_done(middle); });
        break;
      case ItemsChange::Rename:
        apply([&] { scene_->name(middle).set("Note"); });
        apply([&] { scene_->name(middle).set(item(middle, false).name); });
        break;
      case ItemsChange::AddRemove:
        apply([&] { scene_->store.push(item(count_ + 1, false)); });
        apply([&] { scene_->delete_item(count_ + 1); });
        break;
      case ItemsChange::Move:
        apply([&] { scene_->store.move_to(count_ / 2, 0); });
        apply([&] { scene_->store.move_to(0, count_ / 2); });
        break;
    }
  }
  std::size_t shown_rows() const { return (*views_->lists.begin()->second.item_count)(); }

 private:
  static qorapp::model::Item item(std::size_t i, bool done) {
    return {static_cast<std::uint64_t>(i),
            std::string(kWords[i % kWords.size()]) + " " + std::to_string(i), done,
            qorapp::model::Kind::Note, qorapp::model::Tint::Blue};
  }
  // The change in a batch, as an event's handler runs, then its effects and posted tasks, then
  // the first rows bound again in the same cells.
  template <class F>
  void apply(F write) {
    qor_reactive::batch(write);
    settle();
  }
  void settle() {
    qor_reactive::drain_effects();
    loop_->run_until_idle();
    log_->clear();
    if (views_->lists.empty()) return;
    const qor_core::ListCallbacks& view = views_->lists.begin()->second;
    const std::size_t rows = std::min(kShown, (*view.item_count)());
    for (std::size_t i = 0; i < rows; ++i) (*view.bind_row)(i, cells_[i].get());
  }

  std::size_t count_;
  std::optional<qor_testing::ManualLoop> loop_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<qor_testing::RecordingBackend::ViewBindings> views_;
  qor_reactive::OwnerKey owner_;
  std::optional<qorapp::model::Scene> scene_;
  std::vector<qor_core::GRef<GObject>> cells_;
};

void loom_items_change(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(1));
  const auto kind = static_cast<ItemsChange>(state.range(0));
  HeadlessItemsPage page(count);
  state.counters["rows"] = static_cast<double>(page.shown_rows());
  for (auto _ : state) page.change(kind);
  // Seconds per change, shown in the unit that fits.
  state.counters["per_change"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(loom_items_change)
    ->ArgNames({"change", "items"})
    ->ArgsProduct({{0, 1, 2, 3}, {1'000, 10'000, 100'000}})
    ->Unit(benchmark::kMicrosecond);

// The same steps on a GtkListView of labels over a filtered GtkStringList.
void bare_list_view(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const auto step = static_cast<Step>(state.range(0));
  GtkStringList* strings = gtk_string_list_new(nullptr);
  for (int i = 1; i <= kItems; ++i) {
    gtk_string_list_append(
        strings, (std::string(kWords[i % kWords.size()]) + " " + std::to_string(i)).c_str());
  }
  GtkStringFilter* filter =
      gtk_string_filter_new(gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string"));
  GtkFilterListModel* filtered =
      gtk_filter_list_model_new(G_LIST_MODEL(strings), GTK_FILTER(filter));
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item) {
                     gtk_list_item_set_child(item, gtk_label_new(nullptr));
                   }),
                   nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item) {
                     auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)),
                                        gtk_string_object_get_string(text));
                   }),
                   nullptr);
  GtkWidget* view = gtk_list_view_new(
      GTK_SELECTION_MODEL(gtk_single_selection_new(G_LIST_MODEL(filtered))), factory);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
  {
    const Window window(scrolled);
    window.next_frame();
    int added = 0;
    bool done = false;
    switch (step) {
      case Step::Add:
        timed_steps(
            state, window, [] {},
            [&] {
              gtk_string_list_append(strings, ("Note new " + std::to_string(++added)).c_str());
            });
        break;
      case Step::Filter:
        timed_steps(
            state, window, [&] { gtk_string_filter_set_search(filter, ""); },
            [&] { gtk_string_filter_set_search(filter, "d"); });
        break;
      case Step::ToggleDone:
        timed_steps(
            state, window, [] {},
            [&] {
              done = !done;
              const char* replacement[] = {done ? "Note done" : "Note", nullptr};
              gtk_string_list_splice(strings, 0, 1, replacement);
            });
        break;
    }
  }
}
BENCHMARK(bare_list_view)
    ->ArgName("step")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
