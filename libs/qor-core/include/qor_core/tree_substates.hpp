#pragma once
// The records of the core services that live beside the tree in the thread's tree state. Each
// service keeps its own record here and fills it; the tree state only creates and holds them.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/async.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/conformance_records.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/image_requests.hpp"
#include "qor_core/modal_request.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/window_records.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

class Route;
// Hears every change of the route text, with the label a piece gave, if any.
using NavObserver = qor::SharedFn<void(std::string_view, std::optional<std::string_view>)>;

struct RouteEntry {
  std::uint64_t id = 0;
  std::shared_ptr<Route> route;
  std::uint64_t level = 0;  // read once, at registration
};

// Navigation: the state store pieces keep their state in, the registered routes, the segments
// no route has taken yet and the route text the observer heard last.
struct NavigationState {
  std::shared_ptr<NavStateStore> store;
  std::uint64_t route_id_counter = 1;
  std::vector<RouteEntry> routes;  // registration order
  std::vector<std::string> pending_segments;
  std::string last_nav_text;
  NavObserver observer;
};

// What a presentation's task and its native dialog share: the answer once it came, and the
// waker of the task that waits for it.
struct AnswerState {
  std::optional<ModalAnswer> answer;
  std::optional<qor::Waker> waker;
};
using SharedAnswerState = std::shared_ptr<qor::BorrowCell<AnswerState>>;

struct PendingPresentationEntry {
  SharedAnswerState answer;
  ModalRequest request;
  bool interactive = false;
};

// Presentations: the running tasks (an empty slot while its task is being polled), the tasks
// woken during their own poll, the presentations waiting for an answer, the dialog mode and the
// shield.
struct PresentationState {
  std::uint64_t counter = 1;  // presentation ids
  std::uint64_t task_counter = 1;
  std::unordered_map<std::uint64_t, qor::BoxedFuture<qor::Unit>> tasks;
  std::vector<std::uint64_t> woken;
  std::map<std::uint64_t, PendingPresentationEntry> pending;
  std::uint8_t dialog_mode = 2;  // 0 interactive, 1 scripted, 2 not decided yet
  bool shutdown = false;
  std::vector<std::uint64_t> shield;
  std::uint64_t shield_counter = 1;
  std::optional<qor_reactive::Signal<std::uint64_t>> shield_changed;
};

// Images: pending image requests and the handles waiting to be released.
struct ImageState {
  std::uint64_t decode_counter = 1;
  std::uint64_t render_counter = 1;
  std::uint8_t canvas_bitmap = 2;  // 2: not asked yet
  std::uint8_t canvas_pdf = 2;
  std::uint8_t png_decodable = 2;
  std::vector<std::uint64_t> releases;  // arrival order
  std::unordered_map<std::uint64_t, PendingImageRequest<DecodeResult>> decodes;
  std::unordered_map<std::uint64_t, PendingImageRequest<EncodeResult>> encodes;
  std::unordered_map<std::uint64_t, PendingImageRequest<RenderResult>> renders;
  std::unordered_map<std::uint64_t, PendingImageRequest<ExportResult>> exports;
};

// Windows, window scopes and window bookkeeping (window_registry.hpp).
struct WindowRegistry {
  WindowRegistryRecords registry;
  WindowTickRegistry ticks;
};

// Appearance: dark mode, reduce motion, layout direction and input modifiers.
struct AppearanceState {
  std::optional<qor_reactive::Signal<bool>> dark_mode;  // created on first read
  std::uint8_t layout_direction = 2;
  std::uint8_t modifier_a = 2;
  std::uint8_t modifier_b = 2;
  std::uint8_t modifier_c = 2;
  bool reduce_motion = false;  // the system's answer, false until refreshed
  // Created by the first piece that follows the setting; holds override-or-system.
  std::optional<qor_reactive::Signal<bool>> reduce_motion_signal;
  std::vector<std::pair<NodeId, NodeId>> search_nodes;  // (window root, search node)
};

// Toolbars: item states, declarations and the rebuild flags (toolbar_model.hpp).
using ToolbarState = ToolbarModel;

// Menus and commands: the command counter, handlers and the installed menu bar (commands.hpp).
using MenuState = CommandRegistry;

// Lists: per-list bookkeeping of the list pieces.
struct ListBookkeeping {};

// Frames: timelines, per-node frame requests and the tick hook.
using FrameState = FrameRegistry;

// Ambient values per window, the safe-area override and the current transition.
struct AmbientState {
  std::vector<std::pair<NodeId, Ambient>> windows;  // in creation order
  std::optional<SafeAreaInsets> safe_area_override;
  std::optional<Transition> current_transition;  // placement consults it before the nodes'
};

using LifecycleHandler = qor::SharedFn<void()>;
using UrlHandler = qor::SharedFn<bool(std::string_view)>;
using DocumentHandler = qor::SharedFn<void(std::vector<std::string>)>;
// Adds a per-frame callback to a node's widget; answers the callback's handle.
using TreeAccessHook =
    qor::SharedFn<TickGuard(NodeId, qor::UniqueFunction<void(const FrameInfo&)>)>;

// Launcher shortcuts, URL and document handlers, conformance records, lifecycle bookkeeping.
struct ServiceState {
  std::array<std::vector<LifecycleHandler>, 9> lifecycle_handlers;  // by phase code
  std::uint16_t warned_phases = 0;                                  // bit per phase code
  std::vector<UrlHandler> url_handlers;
  DocumentHandler document_handler;
  TreeAccessHook tree_access_hook;
  ConformanceState conformance;
};

}  // namespace qor_core
