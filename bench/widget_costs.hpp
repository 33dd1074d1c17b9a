#pragma once
// Where a frame's layout and drawing go, widget class by widget class: the measure, allocate and
// snapshot functions of every class met in a window are wrapped so each call is counted and its
// own time (its children's calls taken out) added to its class. A diagnosis for the benchmarks
// that time Qor Loom's window, turned on by QOR_BENCH_WIDGET_LOG=1; the GTK libraries here carry
// no symbols a profiler could name these functions by.

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

namespace qor_bench {

class WidgetCosts {
 public:
  static bool enabled() {
    static const bool on = g_getenv("QOR_BENCH_WIDGET_LOG") != nullptr;
    return on;
  }

  // Runs `change` with the costs of `window`'s classes counted from zero, then prints them under
  // `title`; answers what `change` answers.
  template <class Change>
  static auto during(GtkWidget* window, const char* title, Change&& change) {
    watch(window);
    reset();
    auto result = change();
    print(title);
    return result;
  }

  // Wraps the functions of every class in `root`'s subtree not wrapped yet.
  static void watch(GtkWidget* root) {
    if (!enabled()) return;
    wrap(G_OBJECT_TYPE(root));
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      watch(child);
    }
  }

  static void reset() {
    for (Slot& slot : slots()) slot.calls = {};
  }

  // Prints each class's calls and own milliseconds since the last reset, costliest first.
  static void print(const char* title) {
    if (!enabled()) return;
    std::vector<const Slot*> used;
    for (const Slot& slot : slots()) {
      if (slot.type != 0 && (slot.calls.total() > 0 || slot.calls.css_changes > 0))
        used.push_back(&slot);
    }
    std::sort(used.begin(), used.end(),
              [](const Slot* a, const Slot* b) { return a->calls.total() > b->calls.total(); });
    std::fprintf(
        stderr, "-- %s: class measure(n ms) allocate(n ms) snapshot(n ms) css-changed(n)\n", title);
    for (const Slot* slot : used) {
      std::fprintf(stderr, "  %-28s %5d %6.2f  %5d %6.2f  %5d %6.2f  %5d\n",
                   g_type_name(slot->type), slot->calls.measures, slot->calls.measure_ms,
                   slot->calls.allocates, slot->calls.allocate_ms, slot->calls.snapshots,
                   slot->calls.snapshot_ms, slot->calls.css_changes);
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kSlots = 96;

  struct Calls {
    int measures = 0, allocates = 0, snapshots = 0, css_changes = 0;
    double measure_ms = 0, allocate_ms = 0, snapshot_ms = 0;
    double total() const { return measure_ms + allocate_ms + snapshot_ms; }
  };
  struct Slot {
    GType type = 0;
    decltype(GtkWidgetClass::measure) measure = nullptr;
    decltype(GtkWidgetClass::size_allocate) size_allocate = nullptr;
    decltype(GtkWidgetClass::snapshot) snapshot = nullptr;
    decltype(GtkWidgetClass::css_changed) css_changed = nullptr;
    Calls calls;
  };
  static std::array<Slot, kSlots>& slots() {
    static std::array<Slot, kSlots> all;
    return all;
  }
  // The time of the calls running inside the current one, taken out of its own time.
  static double& children_ms() {
    static double ms = 0;
    return ms;
  }
  template <typename Call>
  static double own_ms(Call&& call) {
    const double outer_children = std::exchange(children_ms(), 0);
    const auto start = Clock::now();
    call();
    const double all = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double own = all - children_ms();
    children_ms() = outer_children + all;
    return own;
  }

  template <std::size_t N>
  static void measure(GtkWidget* w, GtkOrientation o, int for_size, int* min, int* nat, int* minb,
                      int* natb) {
    Slot& slot = slots()[N];
    ++slot.calls.measures;
    slot.calls.measure_ms += own_ms([&] { slot.measure(w, o, for_size, min, nat, minb, natb); });
  }
  template <std::size_t N>
  static void size_allocate(GtkWidget* w, int width, int height, int baseline) {
    Slot& slot = slots()[N];
    ++slot.calls.allocates;
    slot.calls.allocate_ms += own_ms([&] { slot.size_allocate(w, width, height, baseline); });
  }
  template <std::size_t N>
  static void snapshot(GtkWidget* w, GtkSnapshot* s) {
    Slot& slot = slots()[N];
    ++slot.calls.snapshots;
    slot.calls.snapshot_ms += own_ms([&] { slot.snapshot(w, s); });
  }

  template <std::size_t N>
  static void css_changed(GtkWidget* w, GtkCssStyleChange* change) {
    Slot& slot = slots()[N];
    ++slot.calls.css_changes;
    slot.css_changed(w, change);
  }

  template <std::size_t... N>
  static void install(std::size_t index, GtkWidgetClass* klass, std::index_sequence<N...>) {
    ((N == index ? (klass->measure = &measure<N>, klass->size_allocate = &size_allocate<N>,
                    klass->snapshot = &snapshot<N>, klass->css_changed = &css_changed<N>, 0)
                 : 0),
     ...);
  }

  static void wrap(GType type) {
    auto& all = slots();
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (all[i].type == type) return;
      if (all[i].type != 0) continue;
      auto* klass = static_cast<GtkWidgetClass*>(g_type_class_peek(type));
      all[i] = {type, klass->measure, klass->size_allocate, klass->snapshot, klass->css_changed,
                {}};
      install(i, klass, std::make_index_sequence<kSlots>{});
      return;
    }
  }
};

}  // namespace qor_bench
