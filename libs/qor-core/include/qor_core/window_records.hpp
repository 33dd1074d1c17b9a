#pragma once
// The thread's window registry: one record per open window, in order of registration, and the
// registry's own values (main window, preferences and about registrations, quit policy).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/window_command.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

// Builds a window's content under the given parent.
using WindowContent = qor::SharedFn<void(NodeId)>;

namespace window_kind {
struct Native {
  bool hidden = false;
};
struct Dialog {
  std::string title;
  WindowContent content;  // stored, never run here
};
struct Cover {
  NodeId host;
  std::shared_ptr<bool> hidden;  // shared with the cover's event handler
};
}  // namespace window_kind

// Alternative index: Native 0, Dialog 1, Cover 2.
using WindowKind = std::variant<window_kind::Native, window_kind::Dialog, window_kind::Cover>;

struct WindowRecord {
  std::optional<std::string> key;
  std::optional<std::string> frame_key;
  WindowKind kind;
  NodeId root;
  qor_reactive::OwnerKey owner;
  std::shared_ptr<std::vector<qor::SharedFn<void()>>> on_close;
  qor_reactive::Signal<WindowState> state;
  std::shared_ptr<WindowState> state_echo;  // the state the native window reported last
  bool auxiliary = false;
  bool active = false;
};

// A settings section as routes find it: its name and whether it is shown now (none: always).
struct SettingsSectionRoute {
  std::string name;
  qor::SharedFn<bool()> visible;
};

// Asks for the next frame of a window; the callback gets the frame time in seconds. Answers the
// handle that cancels the request.
using WindowFrameScheduler = qor::SharedFn<TickGuard(qor::UniqueFunction<void(double)>)>;
// Runs on every frame of its window while ticks are armed.
using WindowFrameCallback = qor::SharedFn<void(double)>;

struct WindowFrameTicks {
  NodeId window;
  std::vector<WindowFrameCallback> callbacks;
  WindowFrameScheduler scheduler;
  std::optional<TickGuard> pending;
};

// The per-window side of the frame callbacks: ticks stop while the application is in the
// background.
struct WindowTickRegistry {
  bool background = false;
  std::vector<WindowFrameTicks> windows;
  std::optional<double> first_frame_time;
  std::optional<double> last_frame_time;
};

enum class StatusHoldPolicy : std::uint8_t { Auto = 0, Always = 1, Never = 2 };

struct WindowRegistryRecords {
  std::vector<WindowRecord> records;
  std::optional<qor_reactive::Signal<std::uint64_t>> changed;
  std::optional<NodeId> main_window;
  std::optional<AppDescription> main_description;
  std::optional<std::pair<WindowContent, AppDescription>> preferences;
  qor::SharedFn<void()> about_opener;
  std::vector<SettingsSectionRoute> settings_sections;
  qor::SharedFn<bool(std::string_view)> open_settings_path;
  bool quitting = false;
  StatusHoldPolicy hold_policy = StatusHoldPolicy::Auto;
  std::optional<bool> published_hold;  // whether the application is held; none: not published yet
  std::size_t status_items = 0;
};

}  // namespace qor_core
