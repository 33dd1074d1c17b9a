// Autodrive commands: each one a tree look-up and the synthesized events of one user action.
#include "qor_core/autodrive.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor/file_replace.hpp"
#include "qor/log.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kAutodriveLog = "qor_core";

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

void take_snapshot(std::string_view path) {
  qor::Expected<Bytes> png = with_tree([](Tree& tree) { return tree.backend().capture_window(); });
  if (!png.ok()) {
    qor::log(qor::Level::Warn, kAutodriveLog, "qor autodrive: snapshot failed: {}", png.error());
    return;
  }
  const Bytes& bytes = png.value();
  // A write failure is not reported.
  (void)qor::replace_file(
      std::string(path),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Half the node's size, when it has a frame.
std::optional<std::pair<double, double>> centre_of(NodeId node) {
  const std::optional<Rect> frame = with_tree([&](Tree& tree) { return tree.frame(node); });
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

void run_command(std::string_view text) {
  const Command command = split_command(text);
  if (command.first == "shot") {
    take_snapshot(command.after_first.value_or(std::string_view{}));
    return;
  }
  const std::optional<NodeId> node =
      with_tree([&](Tree& tree) { return tree.find_by_element_id(command.first); });
  if (!node) {
    qor::log(qor::Level::Warn, kAutodriveLog, "qor autodrive: id {} not found", command.first);
    return;
  }
  if (command.verb) act(*node, *command.verb, command.rest);
}

}  // namespace

void run_autodrive(std::string_view script) {
  for (const std::string& command : qor::split(script, ';')) {
    if (!command.empty()) run_command(command);
  }
}

}  // namespace qor_core
