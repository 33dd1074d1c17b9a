// The flush of pending tree work: rounds of internal work for the core services and node events
// for their handlers, each round ending with the effect drain and navigation sync, until a round
// ends with nothing queued. One failing handler does not take the main loop down.
#include <algorithm>
#include <deque>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "events/event_target.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/drain.hpp"
#include "tree/image_requests.hpp"
#include "tree/services_seam.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kFlushLog = "qor_core::tree";

// Work for the core services rather than for node handlers: presentation answers, image results,
// menu and toolbar activations, lifecycle phases.
bool is_internal_work(const TreeEvent& event) noexcept {
  switch (event.kind()) {
    case EventKind::PresentationAnswered:
    case EventKind::ImageDecoded:
    case EventKind::ImageEncoded:
    case EventKind::CanvasRendered:
    case EventKind::PdfExported:
    case EventKind::MenuActivated:
    case EventKind::ToolbarActivated:
    case EventKind::Lifecycle:
      return true;
    default:
      return false;
  }
}

std::optional<PendingWork> pop_front(TreeState& state) {
  auto queue = state.pending_work.borrow_mut();
  if (queue->empty()) return std::nullopt;
  PendingWork item = std::move(queue->front());
  queue->pop_front();
  return item;
}

bool queue_empty(TreeState& state) { return state.pending_work.borrow()->empty(); }

// Takes out the first queued focus gain of a node other than `losing`.
std::optional<PendingWork> take_focus_gain(TreeState& state, std::uint64_t losing) {
  auto queue = state.pending_work.borrow_mut();
  auto found = std::find_if(queue->begin(), queue->end(), [&](const PendingWork& item) {
    const auto* focus = item.event.get_if<TreeEvent::FocusChanged>();
    return focus != nullptr && focus->focused && item.target != losing;
  });
  if (found == queue->end()) return std::nullopt;
  PendingWork gain = std::move(*found);
  queue->erase(found);
  return gain;
}

void set_focused(std::uint64_t target, bool focused) {
  with_tree([&](Tree& tree) {
    TreeAccessibility(tree).set_focused(event_target(tree, target), focused);
  });
}

// A choice made on a picker, on its widget or by automation, is what the node's snapshot shows
// from then on; a position past the options changes nothing.
void note_picker_choice(const PendingWork& item) {
  const auto* selected = item.event.get_if<TreeEvent::Selected>();
  if (selected == nullptr) return;
  with_tree([&](Tree& tree) {
    const NodeId node = event_target(tree, item.target);
    if (TreeStructure(tree).kind(node) != "qor.picker") return;
    const std::optional<NodeSnapshot> snapshot = TreeStructure(tree).node_snapshot(node);
    if (!snapshot || selected->index >= snapshot->options.size()) return;
    TreeAccessibility(tree).set_selected(node, true, static_cast<std::int64_t>(selected->index));
  });
}

void handle_node_event(TreeState& state, const PendingWork& item) {
  note_picker_choice(item);
  if (const auto* focus = item.event.get_if<TreeEvent::FocusChanged>()) {
    // When focus moves, the node that gains it hears of it before the one that lost it.
    if (!focus->focused) {
      if (std::optional<PendingWork> gain = take_focus_gain(state, item.target)) {
        set_focused(gain->target, true);
        deliver_event(gain->target, gain->event);
      }
    }
    set_focused(item.target, focus->focused);
  }
  deliver_event(item.target, item.event);
}

void handle(TreeState& state, const PendingWork& item) {
  const TreeEvent& event = item.event;
  if (const auto* decoded = event.get_if<TreeEvent::ImageDecoded>()) {
    on_image_decoded(*decoded);
  } else if (const auto* encoded = event.get_if<TreeEvent::ImageEncoded>()) {
    on_image_encoded(*encoded);
  } else if (const auto* rendered = event.get_if<TreeEvent::CanvasRendered>()) {
    on_canvas_rendered(*rendered);
  } else if (const auto* exported = event.get_if<TreeEvent::PdfExported>()) {
    on_pdf_exported(*exported);
  } else if (!services_seam::handle_internal_work(event)) {
    handle_node_event(state, item);
  }
}

void run_rounds(TreeState& state) {
  do {
    apply_image_releases();
    ++state.flush_round;
    services_seam::sync_navigation();
    while (std::optional<PendingWork> item = pop_front(state)) handle(state, *item);
    qor_reactive::drain_effects();
    services_seam::sync_navigation();
  } while (!queue_empty(state));
}

// Node events of the failed flush are dropped. Internal work stays queued, in order: a dialog's
// answer, a lifecycle phase or a menu activation is no handler's fault and must not be lost.
void drop_node_events(TreeState& state) {
  std::deque<PendingWork> dropped;
  auto queue = state.pending_work.borrow_mut();
  auto kept = std::stable_partition(queue->begin(), queue->end(), [](const PendingWork& item) {
    return is_internal_work(item.event);
  });
  dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(queue->end()));
  queue->erase(kept, queue->end());
}

void contain(TreeState& state, std::exception_ptr error) {
  qor::log(qor::Level::Warn, kFlushLog,
           "a native event handler panicked and was contained — the app continues, but "
           "reactive/UI state may be inconsistent until the next interaction. Cause: {}",
           qor::panic_text(error, "unknown panic"));
  drop_node_events(state);
  state.dirty = false;
  qor_reactive::reset_runtime();
  qor::run_panic_recovery();
}

// Clears the flushing flag on every exit, also when containment itself fails.
class FlushingScope {
 public:
  explicit FlushingScope(TreeState& state) noexcept : state_(state) { state_.flushing = true; }
  FlushingScope(const FlushingScope&) = delete;
  FlushingScope& operator=(const FlushingScope&) = delete;
  ~FlushingScope() { state_.flushing = false; }

 private:
  TreeState& state_;
};

}  // namespace

void flush_tree_work() {
  TreeState& state = tree_state();
  if (state.flushing) return;
  FlushingScope scope(state);
  for (;;) {
    try {
      run_rounds(state);
      return;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      contain(state, std::current_exception());
    }
    // The internal work kept by the containment runs in the next round.
    if (queue_empty(state)) return;
  }
}

}  // namespace qor_core
