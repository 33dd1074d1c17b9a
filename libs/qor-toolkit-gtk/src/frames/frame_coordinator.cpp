// The frame coordinator of each frame clock: its queues per phase, its ticks, and the phase of
// the frame under way.
#include "frames/frame_coordinator.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

struct FramePhaseSignal {
  FramePhase phase;
  const char* signal;
  GdkFrameClockPhase request;
};

constexpr std::array<FramePhaseSignal, 5> kFramePhaseSignals{{
    {FramePhase::Start, "before-paint", GDK_FRAME_CLOCK_PHASE_BEFORE_PAINT},
    {FramePhase::Update, "update", GDK_FRAME_CLOCK_PHASE_UPDATE},
    {FramePhase::Layout, "layout", GDK_FRAME_CLOCK_PHASE_LAYOUT},
    {FramePhase::Paint, "paint", GDK_FRAME_CLOCK_PHASE_PAINT},
    {FramePhase::AfterPaint, "after-paint", GDK_FRAME_CLOCK_PHASE_AFTER_PAINT},
}};

constexpr std::size_t phase_slot(FramePhase phase) { return static_cast<std::size_t>(phase); }

// The phase whose emission runs on the clock now: every piece of a frame runs inside one (GTK's
// own handlers of a phase before ours included), and none runs between frames.
std::optional<FramePhase> phase_running_on(GdkFrameClock* clock) {
  static const std::array<guint, kFramePhaseSignals.size()> signals = [] {
    std::array<guint, kFramePhaseSignals.size()> ids{};
    for (std::size_t at = 0; at < ids.size(); ++at) {
      ids[at] = g_signal_lookup(kFramePhaseSignals[at].signal, GDK_TYPE_FRAME_CLOCK);
    }
    return ids;
  }();
  const GSignalInvocationHint* hint = g_signal_get_invocation_hint(clock);
  if (hint == nullptr) return std::nullopt;
  for (std::size_t at = 0; at < signals.size(); ++at) {
    if (signals[at] == hint->signal_id) return kFramePhaseSignals[at].phase;
  }
  return std::nullopt;
}

// A one-shot task's body, shared with the idle that runs it should the idle come first.
using SharedFrameTask = std::shared_ptr<OneShotTask>;

struct QueuedFrameTask {
  FrameStep step;
  std::uint64_t order;
  // It runs in a pass of its phase begun after this one, not in a pass under way.
  std::uint64_t after_pass;
  SharedFrameTask body;
};

struct FrameTickRecord {
  guint id;
  FrameStep step;
  std::uint64_t order;
  std::uint64_t after_pass;
  GWeak<GtkWidget> widget;
  TickStep body;  // empty while it runs
};

// What runs in one pass of a phase, in order: a task, or the tick of that id.
struct DueFrameWork {
  FrameStep step;
  std::uint64_t order;
  SharedFrameTask task;
  guint tick = 0;
};

class FrameCoordinator {
 public:
  explicit FrameCoordinator(GdkFrameClock* clock) : clock_(clock) {}
  FrameCoordinator(const FrameCoordinator&) = delete;
  FrameCoordinator& operator=(const FrameCoordinator&) = delete;
  ~FrameCoordinator();

  bool on_owner_thread() const { return owner_ == std::this_thread::get_id(); }

  // A pass of the phase begins: what is queued for it until now runs in it.
  void begin_pass(FramePhase phase) { ++passes_[phase_slot(phase)]; }

  void run_pass(FramePhase phase, GdkFrameClock* clock);

  void post(GdkFrameClock* clock, FrameStep step, FrameCatchUp catch_up, SharedFrameTask body) {
    check_owner();
    const FramePhase phase = phase_to_run(frame_phase_of(step), catch_up, phase_running_on(clock));
    queues_[phase_slot(phase)].push_back(
        QueuedFrameTask{step, next_order_++, passes_[phase_slot(phase)], std::move(body)});
    gdk_frame_clock_request_phase(clock, kFramePhaseSignals[phase_slot(phase)].request);
  }

  void add_tick(GdkFrameClock* clock, guint id, FrameStep step, GtkWidget* widget, TickStep body) {
    check_owner();
    ticks_.push_back(FrameTickRecord{id, step, next_order_++,
                                     passes_[phase_slot(FramePhase::Update)],
                                     GWeak<GtkWidget>(widget), std::move(body)});
    // As GTK's own tick callbacks do: the clock runs frames, with their update, while one lasts.
    gdk_frame_clock_begin_updating(clock);
  }

  void remove_tick(guint id);

  std::size_t queued(FrameStep step) const;

 private:
  void check_owner() const {
    if (!on_owner_thread()) qor::panic("gtk: a frame step was posted from another thread");
  }
  static FramePhase phase_to_run(FramePhase own, FrameCatchUp catch_up,
                                 std::optional<FramePhase> running);
  std::vector<DueFrameWork> take_due(FramePhase phase);
  void run_tick(guint id, GdkFrameClock* clock);
  std::vector<FrameTickRecord>::iterator find_tick(guint id) {
    return std::find_if(ticks_.begin(), ticks_.end(),
                        [id](const FrameTickRecord& tick) { return tick.id == id; });
  }

  std::thread::id owner_ = std::this_thread::get_id();
  GWeak<GdkFrameClock> clock_;
  std::array<std::uint64_t, kFramePhaseSignals.size()> passes_{};
  std::array<std::vector<QueuedFrameTask>, kFramePhaseSignals.size()> queues_;
  std::vector<FrameTickRecord> ticks_;
  std::uint64_t next_order_ = 0;
};

// Where each tick is: with the coordinator of its clock, or waiting for its widget's realize.
struct WaitingFrameTick {
  GWeak<GtkWidget> widget;
  gulong realize_handler = 0;
};

struct FrameTickDirectory {
  std::unordered_map<guint, FrameCoordinator*> placed;
  std::unordered_map<guint, WaitingFrameTick> waiting;
};

thread_local constinit qor::ThreadSlot<FrameTickDirectory> t_frame_ticks{"frame ticks"};
// Outside the directory, which tests tear down: an id is never given twice.
thread_local constinit guint t_last_tick_id = 0;

FrameCoordinator::~FrameCoordinator() {
  FrameTickDirectory* directory = t_frame_ticks.peek();
  if (directory == nullptr) return;
  for (const FrameTickRecord& tick : ticks_) {
    const auto found = directory->placed.find(tick.id);
    if (found != directory->placed.end() && found->second == this) directory->placed.erase(found);
  }
}

FramePhase FrameCoordinator::phase_to_run(FramePhase own, FrameCatchUp catch_up,
                                          std::optional<FramePhase> running) {
  if (catch_up == FrameCatchUp::NextFrame || !running || *running < own) return own;
  // Its phase has begun in the frame under way: the frame's update or layout still shows what it
  // changes, before the frame is drawn.
  switch (*running) {
    case FramePhase::Start:
      return FramePhase::Update;
    case FramePhase::Update:
    case FramePhase::Layout:
      return FramePhase::Layout;
    case FramePhase::Paint:
    case FramePhase::AfterPaint:
      break;
  }
  return own;
}

std::vector<DueFrameWork> FrameCoordinator::take_due(FramePhase phase) {
  const std::uint64_t pass = passes_[phase_slot(phase)];
  std::vector<QueuedFrameTask>& queue = queues_[phase_slot(phase)];
  std::vector<DueFrameWork> due;
  std::vector<QueuedFrameTask> later;
  for (QueuedFrameTask& task : queue) {
    if (task.after_pass < pass) {
      due.push_back(DueFrameWork{task.step, task.order, std::move(task.body)});
    } else {
      later.push_back(std::move(task));
    }
  }
  queue = std::move(later);
  if (phase == FramePhase::Update) {
    for (const FrameTickRecord& tick : ticks_) {
      if (tick.after_pass < pass) due.push_back(DueFrameWork{tick.step, tick.order, {}, tick.id});
    }
  }
  std::sort(due.begin(), due.end(), [](const DueFrameWork& a, const DueFrameWork& b) {
    return std::tie(a.step, a.order) < std::tie(b.step, b.order);
  });
  return due;
}

void FrameCoordinator::run_pass(FramePhase phase, GdkFrameClock* clock) {
  // Taken out first: what the tasks post goes to the queues, for a later pass.
  for (DueFrameWork& work : take_due(phase)) {
    if (work.task) {
      qor::ffi_guard([&] {
        // Emptied by the idle should it have come first.
        if (OneShotTask task = std::exchange(*work.task, nullptr)) task();
      });
    } else {
      run_tick(work.tick, clock);
    }
  }
}

void FrameCoordinator::run_tick(guint id, GdkFrameClock* clock) {
  auto tick = find_tick(id);
  // Removed by a task or tick before it in this pass.
  if (tick == ticks_.end() || !tick->body) return;
  const GRef<GtkWidget> widget = tick->widget.lock();
  if (!widget || gtk_widget_get_frame_clock(widget.get()) != clock) return remove_tick(id);
  TickStep body = std::move(tick->body);
  const bool again = qor::ffi_guard(false, [&] { return body(clock); });
  // Looked up again: the tick may have added, removed or stopped ticks.
  tick = find_tick(id);
  if (tick == ticks_.end()) return;
  if (!again) return remove_tick(id);
  tick->body = std::move(body);
}

void FrameCoordinator::remove_tick(guint id) {
  const auto tick = find_tick(id);
  if (tick == ticks_.end()) return;
  if (FrameTickDirectory* directory = t_frame_ticks.peek()) directory->placed.erase(id);
  // Out of the list before its body goes: what its captures do as they are released sees it gone.
  FrameTickRecord removed = std::move(*tick);
  ticks_.erase(tick);
  if (const GRef<GdkFrameClock> clock = clock_.lock()) gdk_frame_clock_end_updating(clock.get());
}

std::size_t FrameCoordinator::queued(FrameStep step) const {
  std::size_t count = 0;
  for (const std::vector<QueuedFrameTask>& queue : queues_) {
    count += static_cast<std::size_t>(std::count_if(
        queue.begin(), queue.end(),
        [step](const QueuedFrameTask& task) { return task.step == step && *task.body; }));
  }
  return count + static_cast<std::size_t>(std::count_if(
                     ticks_.begin(), ticks_.end(),
                     [step](const FrameTickRecord& tick) { return tick.step == step; }));
}

GQuark coordinator_quark() {
  static const GQuark quark = g_quark_from_static_string("qor-frame-coordinator");
  return quark;
}

FrameCoordinator* coordinator_on(GdkFrameClock* clock) {
  return static_cast<FrameCoordinator*>(g_object_get_qdata(G_OBJECT(clock), coordinator_quark()));
}

gboolean delete_coordinator(gpointer data) noexcept {
  qor::ffi_guard([&] { delete static_cast<FrameCoordinator*>(data); });
  return G_SOURCE_REMOVE;
}

void drop_coordinator(gpointer data) noexcept {
  auto* coordinator = static_cast<FrameCoordinator*>(data);
  if (coordinator->on_owner_thread()) {
    delete_coordinator(coordinator);
    return;
  }
  // A clock finalized on another thread: the tasks' captures (widget references among them) are
  // released on the main loop's thread, where GTK may be touched.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &delete_coordinator, coordinator, nullptr);
}

template <FramePhase kPhase>
void on_frame_phase(GdkFrameClock* clock, gpointer data) noexcept {
  qor::ffi_guard([&] { static_cast<FrameCoordinator*>(data)->run_pass(kPhase, clock); });
}

FrameCoordinator& coordinator_for(GdkFrameClock* clock);

// GTK connects its own handlers of a phase as a window or a popover is realized, which may come
// after the coordinator: ours run after them all, as "after" handlers. A pass begins with its
// emission, told by an emission hook, which GLib runs before any handler: a task posted from
// GTK's own handlers of a phase, before ours run, waits for its next pass.
gboolean note_frame_phase(GSignalInvocationHint*, guint n_values, const GValue* values,
                          gpointer data) noexcept {
  return qor::ffi_guard(gboolean{TRUE}, [&]() -> gboolean {
    if (n_values == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* clock = GDK_FRAME_CLOCK(g_value_get_object(&values[0]));
    FrameCoordinator* coordinator = coordinator_on(clock);
    if (coordinator != nullptr && coordinator->on_owner_thread()) {
      coordinator->begin_pass(static_cast<FramePhase>(GPOINTER_TO_UINT(data)));
    }
    return TRUE;
  });
}

void install_frame_phase_hooks() {
  static const bool installed = [] {
    for (const FramePhaseSignal& phase : kFramePhaseSignals) {
      g_signal_add_emission_hook(g_signal_lookup(phase.signal, GDK_TYPE_FRAME_CLOCK), 0,
                                 &note_frame_phase, GUINT_TO_POINTER(phase_slot(phase.phase)),
                                 nullptr);
    }
    return true;
  }();
  (void)installed;
}

FrameCoordinator& coordinator_for(GdkFrameClock* clock) {
  if (FrameCoordinator* existing = coordinator_on(clock)) return *existing;
  install_frame_phase_hooks();
  auto* made = new FrameCoordinator(clock);
  g_object_set_qdata_full(G_OBJECT(clock), coordinator_quark(), made, &drop_coordinator);
  const auto connect_after = [&](const char* signal, GCallback handler) {
    g_signal_connect_data(clock, signal, handler, made, nullptr, G_CONNECT_AFTER);
  };
  connect_after("before-paint", G_CALLBACK(&on_frame_phase<FramePhase::Start>));
  connect_after("update", G_CALLBACK(&on_frame_phase<FramePhase::Update>));
  connect_after("layout", G_CALLBACK(&on_frame_phase<FramePhase::Layout>));
  connect_after("after-paint", G_CALLBACK(&on_frame_phase<FramePhase::AfterPaint>));
  return *made;
}

void place_tick(GdkFrameClock* clock, guint id, FrameStep step, GtkWidget* widget, TickStep body) {
  FrameCoordinator& coordinator = coordinator_for(clock);
  coordinator.add_tick(clock, id, step, widget, std::move(body));
  t_frame_ticks.get().placed[id] = &coordinator;
}

// The tick starts with the widget's first realize; until then the realize handler holds it.
void wait_for_realize(GtkWidget* widget, guint id, FrameStep step, TickStep body) {
  FrameTickDirectory& directory = t_frame_ticks.get();
  std::erase_if(directory.waiting, [](const auto& entry) { return !entry.second.widget.lock(); });
  WaitingFrameTick& waiting = directory.waiting[id];
  waiting.widget.set(widget);
  waiting.realize_handler = qor_core::connect(
      widget, "realize", [id, step, body = std::move(body)](GtkWidget* realized) mutable {
        FrameTickDirectory& directory = t_frame_ticks.get();
        const auto found = directory.waiting.find(id);
        GdkFrameClock* clock = gtk_widget_get_frame_clock(realized);
        if (found == directory.waiting.end() || clock == nullptr) return;
        const gulong handler = found->second.realize_handler;
        directory.waiting.erase(found);
        // Taken out of the handler before it is disconnected (GLib frees it once this returns).
        const guint placed = id;
        const FrameStep placed_step = step;
        TickStep taken = std::move(body);
        g_signal_handler_disconnect(realized, handler);
        place_tick(clock, placed, placed_step, realized, std::move(taken));
      });
}

}  // namespace

void post_frame_step(GtkWidget* widget, FrameStep step, OneShotTask task, FrameCatchUp catch_up) {
  GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock == nullptr) return post_idle_task(std::move(task));
  auto body = std::make_shared<OneShotTask>(std::move(task));
  coordinator_for(clock).post(clock, step, catch_up, body);
  if (catch_up == FrameCatchUp::ThisFrame) {
    post_idle_task([body] {
      if (OneShotTask first = std::exchange(*body, nullptr)) first();
    });
  }
}

guint add_frame_tick(GtkWidget* widget, FrameStep step, TickStep tick) {
  if (frame_phase_of(step) != FramePhase::Update) {
    qor::panic("gtk: a frame tick runs in the update phase");
  }
  if (widget == nullptr) qor::panic("gtk: a frame tick needs a widget");
  guint id = ++t_last_tick_id;
  if (id == 0) id = ++t_last_tick_id;
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget)) {
    place_tick(clock, id, step, widget, std::move(tick));
  } else {
    wait_for_realize(widget, id, step, std::move(tick));
  }
  return id;
}

void remove_frame_tick(guint id) {
  FrameTickDirectory& directory = t_frame_ticks.get();
  if (const auto placed = directory.placed.find(id); placed != directory.placed.end()) {
    FrameCoordinator* coordinator = placed->second;
    directory.placed.erase(placed);
    coordinator->remove_tick(id);
    return;
  }
  const auto waiting = directory.waiting.find(id);
  if (waiting == directory.waiting.end()) return;
  const GRef<GtkWidget> widget = waiting->second.widget.lock();
  const gulong handler = waiting->second.realize_handler;
  directory.waiting.erase(waiting);
  // The handler holds the tick: it goes with it.
  if (widget) g_signal_handler_disconnect(widget.get(), handler);
}

std::optional<FramePhase> running_frame_phase(GtkWidget* widget) {
  GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
  return clock != nullptr ? phase_running_on(clock) : std::nullopt;
}

std::size_t queued_frame_steps(GtkWidget* widget, FrameStep step) {
  GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
  FrameCoordinator* coordinator = clock != nullptr ? coordinator_on(clock) : nullptr;
  return coordinator != nullptr ? coordinator->queued(step) : 0;
}

}  // namespace qor_toolkit_gtk
