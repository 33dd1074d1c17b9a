#pragma once
// Small records the tree's host operations take or answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// An event handler of a node.
using NodeHandler = qor::SharedFn<void(const TreeEvent&)>;

// What the tree remembers of a node's props, and what the node's native view reported since.
struct NodeSnapshot {
  std::string text;
  std::vector<std::string> options;
  double value = 0;
  std::uint64_t selected = 0;  // all ones: none
  bool on = false;
  bool enabled = true;
  bool focused = false;
  friend bool operator==(const NodeSnapshot&, const NodeSnapshot&) = default;
};

// What the backend reads off a node's native widget at one moment. An absent field is one the
// backend could not read; the empty record knows nothing.
struct NativeInspection {
  std::optional<double> number;  // a scale's value, a progress bar's fraction
  // Measured against the content of the nearest enclosing toolbar view; only while mapped.
  std::optional<Rect> bounds;
  // The platform's accessibility view of the widget.
  std::optional<std::string> native_label;
  std::optional<std::string> native_value;
  std::optional<std::string> native_identifier;
  std::optional<std::string> text;  // what the widget shows
  AccessibilityRole native_role = AccessibilityRole::None;
  // Whether the accessibility audit may compare the texts and role above with the node's record.
  bool native_checks = false;
  std::optional<bool> checked;
  std::optional<bool> enabled;
  std::optional<bool> visible;  // none: unknown
  friend bool operator==(const NativeInspection&, const NativeInspection&) = default;
};

// What automation reads of an identified node.
struct ElementReport {
  std::string element_id;
  std::string kind;
  AccessibilityInfo accessibility;
  NativeInspection native;
  friend bool operator==(const ElementReport&, const ElementReport&) = default;
};

// A window of the tree: its root and the size at which layout places it.
struct WindowRoot {
  NodeId root;
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowRoot&, const WindowRoot&) = default;
};

// What a frame callback is handed: an optional time (absent whenever the native backend runs the
// callback) and the frame clock's time, both in seconds.
struct FrameInfo {
  std::optional<double> time;
  double frame_time = 0;
};

// Handle of a frame tick on a node's widget. Cancelling removes the tick; dropping it leaves the
// tick in place.
class TickGuard {
 public:
  TickGuard() noexcept = default;
  explicit TickGuard(qor::UniqueFunction<void()> cancel) noexcept : cancel_(std::move(cancel)) {}
  void cancel() && {
    qor::UniqueFunction<void()> cancel = std::move(cancel_);
    if (cancel) cancel();
  }

 private:
  qor::UniqueFunction<void()> cancel_;
};

}  // namespace qor_core
