#pragma once
// The records of the core services that live beside the tree in the thread's tree state. Each
// service keeps its own record here and fills it; the tree state only creates and holds them.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qor_core/ambient.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/transition.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

// Navigation: the state store pieces keep their state in, routes and their id counter.
struct NavigationState {
  std::shared_ptr<NavStateStore> store;
  std::uint64_t route_id_counter = 1;
};

// Presentations: pending dialogs and their completion slots.
struct PresentationState {
  std::uint64_t counter = 1;
};

// Images: pending image requests and the handles waiting to be released.
struct ImageState {
  std::uint64_t decode_counter = 1;
  std::uint64_t render_counter = 1;
  std::uint8_t canvas_bitmap = 2;  // 2: not asked yet
  std::uint8_t canvas_pdf = 2;
  std::uint8_t png_decodable = 2;
};

// Windows, window scopes and window bookkeeping.
struct WindowState {
  NodeId front_window;  // root of the active window; version 0: none
};

// Appearance: dark mode, reduce motion, layout direction and input modifiers.
struct AppearanceState {
  std::optional<qor_reactive::Signal<bool>> dark_mode;  // created on first read
  std::uint8_t layout_direction = 2;
  std::uint8_t modifier_a = 2;
  std::uint8_t modifier_b = 2;
  std::uint8_t modifier_c = 2;
  bool reduce_motion = false;
};

// Toolbars: item states, declarations and the rebuild flags.
struct ToolbarState {};

// Menus: standard-menu records and the merged menu model.
struct MenuState {};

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

// Launcher shortcuts, URL and document queues, conformance records, lifecycle bookkeeping.
struct ServiceState {};

}  // namespace qor_core
