// The recorder: observes the tree's user events and the navigation service, turns what a person
// does into steps, rewrites the recording file after every action and prints the action log.
#include "record/recorder.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "action_log.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/file_replace.hpp"
#include "qor/function.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor/utf8.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "recording.hpp"

namespace qor_script {
namespace step = qor_script_protocol::step;
using qor_core::TreeEvent;
using qor_script_protocol::Step;

namespace {

constexpr std::string_view kRecorderLog = "qor_script::recorder";

struct RecorderState {
  bool recording = false;
  bool logging = false;
  Recording recording_data;
  std::optional<std::string> last_click_id;
  bool write_failing = false;  // the last write of the file was refused and reported
};

// Borrowed for one action at a time: an action recorded from inside another is a programming
// error.
thread_local constinit qor::ThreadSlot<qor::BorrowCell<RecorderState>> t_recorder{"recorder state"};

qor::BorrowCell<RecorderState>& recorder() { return t_recorder.get(); }

bool observing() {
  const auto state = recorder().borrow();
  return state->recording || state->logging;
}

// A refused write is reported once until a write succeeds again; every action tries again.
void flush_recording(RecorderState& state) {
  const Recording& recording = state.recording_data;
  if (!recording.output_path) return;
  const qor::Expected<qor::Unit> written = qor::replace_file(
      *recording.output_path, recording_yaml_with_labels(recording.steps, recording.labels));
  if (written.ok()) {
    state.write_failing = false;
    return;
  }
  if (!state.write_failing) {
    qor::log(qor::Level::Warn, kRecorderLog,
             "could not write the recording to {}: {}; the next action tries again",
             qor::utf8_lossy(*recording.output_path), written.error());
  }
  state.write_failing = true;
}

// The step a user event on a node with element id `id` makes, if any.
std::optional<Step> step_for_event(const std::string& id, const TreeEvent& event) {
  return std::visit(
      [&](const auto& payload) -> std::optional<Step> {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, TreeEvent::Clicked> ||
                      std::is_same_v<Payload, TreeEvent::Tapped>) {
          return step::Tap{.id = id, .repeat = 1};
        } else if constexpr (std::is_same_v<Payload, TreeEvent::TextChanged>) {
          return step::Input{.id = id, .text = payload.text};
        } else if constexpr (std::is_same_v<Payload, TreeEvent::Toggled>) {
          // A switch records as a selection of its on (1) or off (0) state.
          return step::Select{.id = id, .index = payload.on ? 1 : 0};
        } else if constexpr (std::is_same_v<Payload, TreeEvent::ValueCommitted>) {
          return step::SetValue{.id = id, .value = payload.value};
        } else if constexpr (std::is_same_v<Payload, TreeEvent::Selected>) {
          return step::Select{.id = id, .index = static_cast<std::int64_t>(payload.index)};
        } else if constexpr (std::is_same_v<Payload, TreeEvent::RowActivated>) {
          return step::Activate{.id = id, .index = payload.index};
        } else {
          return std::nullopt;
        }
      },
      event.payload);
}

bool records_event(const TreeEvent& event) {
  return step_for_event(std::string(), event).has_value();
}

struct NodeFacts {
  std::string id;
  StepLabel label;
};

// The node's element id and label; none for a node without id or while the tree is in use.
std::optional<NodeFacts> node_facts(std::uint64_t node) {
  std::optional<std::optional<NodeFacts>> read =
      qor_core::try_with_tree([&](qor_core::Tree& tree) -> std::optional<NodeFacts> {
        const qor_core::NodeId id = qor_core::NodeId::from_bits(node);
        std::optional<std::string> element_id = qor_core::TreeElementIds(tree).element_id(id);
        if (!element_id) return std::nullopt;
        NodeFacts facts{std::move(*element_id), std::nullopt};
        const std::optional<qor_core::AccessibilityInfo> a11y =
            qor_core::TreeAccessibility(tree).accessibility(id);
        if (a11y && a11y->label && !a11y->label->empty()) {
          facts.label = a11y->label;
        } else if (std::optional<qor_core::NodeSnapshot> shown =
                       qor_core::TreeStructure(tree).node_snapshot(id);
                   shown && !shown->text.empty()) {
          facts.label = std::move(shown->text);
        }
        return facts;
      });
  if (!read) return std::nullopt;
  return std::move(*read);
}

bool is_tap_or_select(const Step& recorded) {
  return std::holds_alternative<step::Tap>(recorded) ||
         std::holds_alternative<step::Select>(recorded);
}

void recorder_event_observer(std::uint64_t node, const TreeEvent& event) {
  if (!records_event(event) || !observing()) return;
  // Read before the state is borrowed: reading the tree may flush work that dispatches events.
  std::optional<NodeFacts> facts = node_facts(node);
  if (!facts) return;
  Step recorded = *step_for_event(facts->id, event);

  auto state = recorder().borrow_mut();
  if (std::holds_alternative<step::Tap>(recorded)) {
    const bool from_click = std::holds_alternative<TreeEvent::Clicked>(event.payload);
    // One press reaches us as a click and then as a tap on the same node: keep the click only.
    if (!from_click && state->last_click_id == facts->id) return;
    state->last_click_id = from_click ? std::optional<std::string>(facts->id) : std::nullopt;
  } else {
    state->last_click_id.reset();
  }
  format_action_log_line(recorded, facts->label, state->recording);
  if (!state->recording) return;
  Recording& recording = state->recording_data;
  recording.input_pending = is_tap_or_select(recorded);
  recording.input_round = qor_core::tree_flush_round();
  pair_labels_with_steps(recording, std::move(recorded), std::move(facts->label));
  flush_recording(*state);
}

void recorder_nav_observer(std::string_view route, std::optional<std::string_view> label) {
  auto state = recorder().borrow_mut();
  if (!state->recording && !state->logging) return;
  Step navigate = step::Navigate{std::string(route)};
  StepLabel step_label = label ? StepLabel(std::string(*label)) : std::nullopt;
  format_action_log_line(navigate, step_label, state->recording);
  if (!state->recording) return;
  Recording& recording = state->recording_data;
  const std::uint64_t round = qor_core::tree_flush_round();
  // The tap or selection that caused this navigation is recorded as the navigation itself. A
  // stored round ahead of the current one counts as the same round.
  const bool follows_input = recording.input_pending &&
                             (round <= recording.input_round || round - recording.input_round <= 1);
  if (follows_input && (recording.steps.empty() || is_tap_or_select(recording.steps.back()))) {
    replace_last_step(recording, std::move(navigate), std::move(step_label));
  } else {
    pair_labels_with_steps(recording, std::move(navigate), std::move(step_label));
  }
  recording.input_pending = false;
  flush_recording(*state);
}

// Replaces any observers installed before.
void install_observers() {
  qor_core::set_event_observer(
      qor::share_fn<void(std::uint64_t, const TreeEvent&)>(recorder_event_observer));
  qor_core::set_nav_observer(qor::share_fn<void(std::string_view, std::optional<std::string_view>)>(
      recorder_nav_observer));
}

}  // namespace

void start_recording(std::string path) {
  {
    auto state = recorder().borrow_mut();
    if (!state->recording) {
      state->recording_data = Recording{};
      state->recording = true;
    }
    state->recording_data.output_path = std::move(path);
    flush_recording(*state);
  }
  install_observers();
}

void enable_action_log() {
  recorder().borrow_mut()->logging = true;
  install_observers();
}

}  // namespace qor_script
