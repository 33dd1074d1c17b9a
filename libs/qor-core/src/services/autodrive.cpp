// Autodrive commands: each one a tree look-up and the synthesized events of one user action.
#include "qor_core/autodrive.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor/file_replace.hpp"
#include "qor/log.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/render_checkpoints.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kAutodriveLog = "qor_core";
// A shot polls its render checkpoint about once a frame, for at most five seconds.
constexpr std::uint32_t kPaintPollMs = 16;
constexpr std::uint32_t kPaintWaitMs = 5000;

// A command split at its first two ":"; the rest keeps any further ":".
struct Command {
  std::string_view first;
  std::optional<std::string_view> verb;
  std::optional<std::string_view> rest;
  std::optional<std::string_view> after_first;  // everything after the first ":"
};

Command split_command(std::string_view text) {
  Command command;
  const std::size_t first_colon = text.find(':');
  command.first = text.substr(0, first_colon);
  if (first_colon == std::string_view::npos) return command;
  const std::string_view after = text.substr(first_colon + 1);
  command.after_first = after;
  const std::size_t second_colon = after.find(':');
  command.verb = after.substr(0, second_colon);
  if (second_colon != std::string_view::npos) command.rest = after.substr(second_colon + 1);
  return command;
}

// Half the node's size, when it has a frame.
std::optional<std::pair<double, double>> centre_of(NodeId node) {
  const std::optional<Rect> frame =
      with_tree([&](Tree& tree) { return TreeLayout(tree).frame(node); });
  if (!frame) return std::nullopt;
  return std::pair{frame->width / 2, frame->height / 2};
}

// "dx:dy"; anything else is no movement.
std::pair<double, double> drag_delta(std::optional<std::string_view> rest) {
  if (!rest) return {0, 0};
  const std::size_t colon = rest->find(':');
  if (colon == std::string_view::npos) return {0, 0};
  const auto dx = qor::parse_f64(rest->substr(0, colon));
  const auto dy = qor::parse_f64(rest->substr(colon + 1));
  if (!dx || !dy) return {0, 0};
  return {*dx, *dy};
}

void act(NodeId node, std::string_view verb, std::optional<std::string_view> rest) {
  const std::uint64_t target = node.bits();
  if (verb == "tap") {
    if (const auto centre = centre_of(node)) {
      dispatch_event(target, TreeEvent::Tapped{centre->first, centre->second});
    }
  } else if (verb == "drag") {
    const auto centre = centre_of(node);
    if (!centre) return;
    const auto [x, y] = *centre;
    const auto [dx, dy] = drag_delta(rest);
    dispatch_event(target, TreeEvent::Dragged{x, y, 0, 0, 0});
    dispatch_event(target, TreeEvent::Dragged{x + dx, y + dy, dx, dy, 1});
    dispatch_event(target, TreeEvent::Dragged{x + dx, y + dy, dx, dy, 2});
  } else if (verb == "press") {
    dispatch_event(target, TreeEvent::Clicked{});
  } else if (!rest) {
    return;  // the remaining verbs need a rest
  } else if (verb == "text") {
    const std::string text(*rest);
    synthesize_text_input(node, text);
    dispatch_event(target, TreeEvent::TextChanged{text});
  } else if (verb == "toggle") {
    dispatch_event(target, TreeEvent::Toggled{*rest == "true"});
  } else if (verb == "value") {
    dispatch_event(target, TreeEvent::ValueChanged{qor::parse_f64(*rest).value_or(0.0)});
  } else if (verb == "select") {
    const std::int64_t index = qor::parse_int<std::int64_t>(*rest).value_or(-1);
    dispatch_event(target, TreeEvent::Selected{static_cast<std::uint64_t>(index)});
  }
}

void run_command(const Command& command) {
  const std::optional<NodeId> node =
      with_tree([&](Tree& tree) { return TreeElementIds(tree).find_by_element_id(command.first); });
  if (!node) {
    qor::log(qor::Level::Warn, kAutodriveLog, "qor autodrive: id {} not found", command.first);
    return;
  }
  if (command.verb) act(*node, *command.verb, command.rest);
}

// The commands of one script and how far it has come. A shot waits for the window's next
// painted frame, so the commands after it run in a later main-loop task.
struct AutodriveRun {
  std::vector<std::string> commands;
  std::size_t next = 0;
  std::uint32_t capture = 0;  // the render checkpoint the current shot waits for; 0: none yet
  std::uint32_t waited_ms = 0;
};

enum class ShotProgress : std::uint8_t { Waiting, Written, Failed };

// Autodrive's capture requests count down from the top, apart from automation's job numbers,
// which count up from 1: a checkpoint painted for one is never taken for the other's.
std::uint32_t next_capture_request() noexcept {
  static std::atomic<std::uint32_t> counter{0};
  return std::numeric_limits<std::uint32_t>::max() -
         counter.fetch_add(1, std::memory_order_relaxed);
}

// Whether the window has painted a frame since the shot armed its render checkpoint; a failure
// text when it cannot be captured at all.
qor::Expected<bool> frame_painted(std::uint32_t capture) {
  if (!run_render_checkpoints()) return false;
  qor::Expected<CaptureValue> checkpoint = with_tree(
      [&](Tree& tree) { return TreeCaptures(tree).request_capture(std::nullopt, capture); });
  if (!checkpoint) return qor::Expected<bool>::failure(checkpoint.error());
  if (const std::string* text = std::get_if<std::string>(&checkpoint.value())) {
    return qor::Expected<bool>::failure(*text);
  }
  return std::holds_alternative<CaptureCompleted>(checkpoint.value());
}

void log_failure(const AutodriveRun& run, std::string_view what) {
  qor::log(qor::Level::Error, kAutodriveLog, "qor autodrive: {}", what);
  const std::size_t left = run.commands.size() - run.next - 1;
  if (left > 0) {
    qor::log(qor::Level::Error, kAutodriveLog, "qor autodrive: stopped; {} command{} not run", left,
             left == 1 ? "" : "s");
  }
}

// One step of a shot: arms the checkpoint, waits for the frame, then writes the capture.
ShotProgress advance_shot(AutodriveRun& run, std::string_view path) {
  if (run.capture == 0) {
    run.capture = next_capture_request();
    run.waited_ms = 0;
  }
  const qor::Expected<bool> painted = frame_painted(run.capture);
  if (!painted) {
    log_failure(run, fmt::format("snapshot failed: {}", painted.error()));
    return ShotProgress::Failed;
  }
  // A window that never paints (hidden, say) is captured as it is once the wait runs out.
  if (!painted.value() && run.waited_ms < kPaintWaitMs) {
    run.waited_ms += kPaintPollMs;
    return ShotProgress::Waiting;
  }
  const qor::Expected<Bytes> png =
      with_tree([](Tree& tree) { return tree.backend().capture_window(); });
  if (!png) {
    // Work after the painted frame (a list binding its new rows, say) may have asked for a new
    // layout already: the next frame is waited for, within the same time.
    if (run.waited_ms < kPaintWaitMs) {
      run.capture = next_capture_request();
      run.waited_ms += kPaintPollMs;
      return ShotProgress::Waiting;
    }
    run.capture = 0;
    log_failure(run, fmt::format("snapshot failed: {}", png.error()));
    return ShotProgress::Failed;
  }
  run.capture = 0;
  if (path.empty()) return ShotProgress::Written;  // "shot" alone names no file to write
  const Bytes& bytes = png.value();
  const qor::Expected<qor::Unit> written = qor::replace_file(
      std::string(path),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) {
    log_failure(run, fmt::format("could not write {}: {}", path, written.error()));
    return ShotProgress::Failed;
  }
  return ShotProgress::Written;
}

void continue_run(const std::shared_ptr<AutodriveRun>& run) {
  while (run->next < run->commands.size()) {
    const Command command = split_command(run->commands[run->next]);
    if (command.first == "shot") {
      switch (advance_shot(*run, command.after_first.value_or(std::string_view{}))) {
        case ShotProgress::Waiting:
          qor_reactive::post_main_task_after(kPaintPollMs, [run] { continue_run(run); });
          return;
        case ShotProgress::Failed:
          return;
        case ShotProgress::Written:
          break;
      }
    } else {
      run_command(command);
    }
    ++run->next;
  }
}

}  // namespace

void run_autodrive(std::string_view script) {
  auto run = std::make_shared<AutodriveRun>();
  for (std::string& command : qor::split(script, ';')) {
    if (!command.empty()) run->commands.push_back(std::move(command));
  }
  continue_run(run);
}

}  // namespace qor_core
