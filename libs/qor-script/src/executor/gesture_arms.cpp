// scroll_to, tap, key, drag, hover, pan and pinch: the events native input would send, each to
// the target node. Every check that can fail runs before the first event, so a refused step has
// sent nothing and left the modifier override alone.
#include <fmt/format.h>

#include <variant>

#include "executor/arms.hpp"
#include "executor/gesture_counts.hpp"

namespace qor_script::arms {
namespace {

using qor_core::NodeId;
using qor_core::TreeEvent;
using qor_script_protocol::Point;

// The values travel as raw bytes in the tree events, so renumbering them changes what handlers
// receive.
enum class Phase : std::uint8_t { Begin = 0, Update = 1, End = 2 };

constexpr std::uint8_t byte(Phase phase) { return static_cast<std::uint8_t>(phase); }

// Half the frame's width and height; a node without a frame gives (0, 0).
Point centre_of(AutomationHost& host, NodeId node) {
  // Only the size is used, so the point is relative to the node: a 200 by 40 frame gives (100, 20)
  // wherever it lies.
  const std::optional<qor_core::Rect> frame = host.frame(node);
  if (!frame) return {};
  return {frame->width / 2, frame->height / 2};
}

qor_core::ScrollTarget core_target(const qor_script_protocol::ScrollTarget& target) {
  namespace sc = qor_script_protocol::scroll;
  using T = qor_core::ScrollTarget;
  return std::visit(
      [](const auto& t) -> T {
        using K = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<K, sc::Top>) {
          return T{T::Top{}};
        } else if constexpr (std::is_same_v<K, sc::Bottom>) {
          return T{T::Bottom{}};
        } else if constexpr (std::is_same_v<K, sc::Leading>) {
          return T{T::Leading{}};
        } else if constexpr (std::is_same_v<K, sc::Trailing>) {
          return T{T::Trailing{}};
        } else if constexpr (std::is_same_v<K, sc::Offset>) {
          return T{T::Offset{t.x, t.y}};
        } else {
          // Whatever remains must have an `id`; a new target kind without one fails to compile
          // here.
          return T{T::Element{t.id}};
        }
      },
      target);
}

// Carries the position and the total offset from the start, not the distance since the last event.
// Unlike the pan and pinch helpers it does not drain, so the caller must.
void dispatch_drag(AutomationHost& host, NodeId node, Phase phase, Point at, Point start) {
  host.dispatch_event(node,
                      TreeEvent::Dragged{at.x, at.y, at.x - start.x, at.y - start.y, byte(phase)});
}

// Used for the first and last event, whose zero movement keeps the sum of the updates equal to the
// requested translation.
void dispatch_pan(AutomationHost& host, NodeId node, Phase phase, Point at) {
  host.dispatch_event(node, TreeEvent::Panned{0, 0, at.x, at.y, byte(phase)});
  host.drain_effects();
}

void dispatch_pinch(AutomationHost& host, NodeId node, Phase phase, Point centre, double scale) {
  host.dispatch_event(node, TreeEvent::Pinched{scale, centre.x, centre.y, byte(phase)});
  host.drain_effects();
}

}  // namespace

Response scroll_to(AutomationHost& host, const step::ScrollTo& scroll) {
  StepResult<NodeId> node = resolve_node(host, scroll.id);
  if (!node) return node.error();
  // Read after the id lookup, so a missing element is reported first. A bad target is not
  // retryable, because trying again cannot change the step.
  qor::Expected<std::optional<qor_script_protocol::ScrollTarget>> target =
      qor_script_protocol::scroll_target(scroll);
  if (!target) return failure_reply(target.error(), false);
  // With a target, the named node itself is scrolled; without one, its enclosing scroll is moved
  // to reveal it.
  if (target.value()) {
    if (!host.scroll_to(node.value(), core_target(*target.value()))) {
      return failure_reply(
          fmt::format("scroll_to: {} does not support this scroll target", quote_text(scroll.id)),
          true);
    }
  } else if (!host.scroll_reveal(node.value())) {
    return failure_reply(
        fmt::format("scroll_to: {} has no enclosing scroll", quote_text(scroll.id)), true);
  }
  host.drain_effects();
  return plain_success();
}

Response tap(AutomationHost& host, const step::Tap& tap) {
  // The count is checked first because its failure is final, whereas the checks below may pass on
  // a later try.
  StepResult<std::uint32_t> count = gesture_count("tap", tap.id, "repeat", tap.repeat, 1);
  if (!count) return count.error();
  // With if_present the dispatch has already settled and found the node.
  if (!tap.if_present) {
    StepResult<qor::Unit> settled = settle_check(host);
    if (!settled) return settled.error();
  }
  StepResult<qor::Unit> visible = require_visible_frame(host, tap.id);
  if (!visible) return visible.error();
  StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, tap.id);
  if (!snapshot) return snapshot.error();
  if (!snapshot.value().enabled) {
    return failure_reply(fmt::format("{} is disabled", quote_text(tap.id)), true);
  }
  // Looked up again because asking for the frame flushes tree work and runs deferred tasks, which
  // can remove the element.
  StepResult<NodeId> node = resolve_node(host, tap.id);
  if (!node) return node.error();
  // The centre is computed even when `at` is given, as value_or evaluates its argument either way.
  const Point at = tap.at.value_or(centre_of(host, node.value()));
  if (!tap.modifiers.empty()) {
    host.set_input_modifiers(qor_script_protocol::parse_modifiers(tap.modifiers));
  }
  // Each round sends a click and then a tap, and the effects are drained once after the last
  // round: a repeat of 3 gives six events and one drain.
  for (std::uint32_t i = 0; i < count.value(); ++i) {
    host.dispatch_event(node.value(), TreeEvent::Clicked{});
    host.dispatch_event(node.value(), TreeEvent::Tapped{at.x, at.y});
  }
  host.drain_effects();
  // Cleared only after the drain, so effects started by the tap still see the modifiers.
  host.set_input_modifiers(std::nullopt);
  return plain_success();
}

Response key(AutomationHost& host, const step::Key& key) {
  std::optional<NodeId> target;
  if (key.id) {
    StepResult<NodeId> node = resolve_node(host, *key.id);
    if (!node) return node.error();
    target = node.value();
  } else {
    // Without an id the key goes to the focused node. With one, the node need not have focus.
    target = host.focused_node();
    if (!target) {
      return failure_reply("nothing has focus — name an `id`, or `focus:` a piece first", true);
    }
  }
  // The modifiers travel inside the event, so the override that tap and drag set is not touched.
  const std::uint8_t bits = qor_script_protocol::parse_modifiers(key.modifiers).bits();
  host.dispatch_event(*target, TreeEvent::KeyPressed{key.key, bits});
  host.drain_effects();
  return plain_success();
}

Response drag(AutomationHost& host, const step::Drag& drag) {
  StepResult<std::uint32_t> count = gesture_count("drag", drag.id, "steps", drag.steps, 4);
  if (!count) return count.error();
  StepResult<NodeId> node = resolve_node(host, drag.id);
  if (!node) return node.error();
  const std::uint32_t n = count.value();
  if (!drag.modifiers.empty()) {
    host.set_input_modifiers(qor_script_protocol::parse_modifiers(drag.modifiers));
  }
  dispatch_drag(host, node.value(), Phase::Begin, drag.from, drag.from);
  host.drain_effects();
  for (std::uint32_t i = 1; i <= n; ++i) {
    // Runs from 1/n to 1, and n is at least 1. From (10, 20) to (50, 20) in 4 steps, the updates
    // are at x = 20, 30, 40 and 50 with offsets 10, 20, 30 and 40; the end event then repeats the
    // last position.
    const double t = static_cast<double>(i) / n;
    const Point at{drag.from.x + (drag.to.x - drag.from.x) * t,
                   drag.from.y + (drag.to.y - drag.from.y) * t};
    dispatch_drag(host, node.value(), Phase::Update, at, drag.from);
    host.drain_effects();
  }
  dispatch_drag(host, node.value(), Phase::End, drag.to, drag.from);
  host.drain_effects();
  host.set_input_modifiers(std::nullopt);
  return plain_success();
}

Response hover(AutomationHost& host, const step::Hover& hover) {
  StepResult<NodeId> node = resolve_node(host, hover.id);
  if (!node) return node.error();
  const Point at = hover.at.value_or(centre_of(host, node.value()));
  // A hover is a single event, begin for entering or end for leaving; no update is sent.
  const Phase phase = hover.leave ? Phase::End : Phase::Begin;
  host.dispatch_event(node.value(), TreeEvent::Hovered{at.x, at.y, byte(phase)});
  host.drain_effects();
  return plain_success();
}

Response pan(AutomationHost& host, const step::Pan& pan) {
  StepResult<std::uint32_t> count = gesture_count("pan", pan.id, "steps", pan.steps, 4);
  if (!count) return count.error();
  StepResult<NodeId> node = resolve_node(host, pan.id);
  if (!node) return node.error();
  const Point at = centre_of(host, node.value());
  // A double, so the shares below are fractional: a pan by (100, 0) in 4 steps sends (25, 0) four
  // times. The reported position stays at the centre throughout.
  const double n = count.value();
  dispatch_pan(host, node.value(), Phase::Begin, at);
  for (std::uint32_t i = 0; i < count.value(); ++i) {
    // Each update carries its share of the translation, not a running total.
    host.dispatch_event(node.value(), TreeEvent::Panned{pan.by.x / n, pan.by.y / n, at.x, at.y,
                                                        byte(Phase::Update)});
    host.drain_effects();
  }
  dispatch_pan(host, node.value(), Phase::End, at);
  return plain_success();
}

Response pinch(AutomationHost& host, const step::Pinch& pinch) {
  StepResult<std::uint32_t> count = gesture_count("pinch", pinch.id, "steps", pinch.steps, 4);
  if (!count) return count.error();
  StepResult<NodeId> node = resolve_node(host, pinch.id);
  if (!node) return node.error();
  const Point centre = centre_of(host, node.value());
  const std::uint32_t n = count.value();
  dispatch_pinch(host, node.value(), Phase::Begin, centre, 1.0);
  for (std::uint32_t i = 1; i <= n; ++i) {
    // Measured from the start of the gesture, not from the previous step: a final scale of 2 in 4
    // steps gives 1.25, 1.5, 1.75 and 2. A scale below 1 shrinks in the same way.
    const double scale = 1.0 + i * (pinch.scale - 1.0) / n;
    host.dispatch_event(node.value(),
                        TreeEvent::Pinched{scale, centre.x, centre.y, byte(Phase::Update)});
    host.drain_effects();
  }
  dispatch_pinch(host, node.value(), Phase::End, centre, pinch.scale);
  return plain_success();
}

Response submit(AutomationHost& host, const step::Submit& submit) {
  // No drain is needed here, since the helper drains after dispatching.
  StepResult<qor::Unit> sent = resolve_and_dispatch(host, submit.id, TreeEvent::Submitted{});
  if (!sent) return sent.error();
  return plain_success();
}

// A key wins over a literal text, and with neither the text is empty. Missing args become JSON
// null, which adds no arguments to the message.
Response input(AutomationHost& host, const step::Input& input) {
  // The text is chosen before the id is looked up.
  const std::string text = input.key ? key_to_text(*input.key, input.args.value_or(nullptr))
                                     : input.text.value_or(std::string());
  StepResult<NodeId> node = resolve_node(host, input.id);
  if (!node) return node.error();
  host.type_text(node.value(), text);
  host.drain_effects();
  return plain_success();
}

}  // namespace qor_script::arms
