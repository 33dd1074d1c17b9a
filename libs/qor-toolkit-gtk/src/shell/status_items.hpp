#pragma once

// The application's tray items: one tray service per item id, each on a connection of its own,
// kept in line with the latest list, and the host's clicks carried back to the main thread.
// Main thread, except post_tray_event's handler.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor_core/status_item.hpp"
#include "qor_platform_linux/tray_records.hpp"
#include "qor_platform_linux/tray_service.hpp"

namespace qor_toolkit_gtk {

enum class MenuActionKind : std::uint8_t { RunCommand = 0, Quit = 1 };

// What a tray menu id does.
struct MenuAction {
  std::int32_t id = 0;
  MenuActionKind kind = MenuActionKind::RunCommand;
  qor_core::CommandId command = 0;  // 0 for quit
  friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

struct TrayRegistration {
  qor_platform_linux::DbusConnection connection;
  std::unique_ptr<qor_platform_linux::TrayService> service;
  qor_core::StatusItem item;  // as last updated
  std::vector<MenuAction> actions;
};

// Starts services for new ids, updates changed items, stops the ones no longer listed. A
// registration whose connection has closed is dropped first, so the item comes back.
void start_tray_item(std::span<const qor_core::StatusItem> items);

// The tray menu of `entries`: ids from `next_id` in pre-order (every entry takes one, also an
// entry left out); the actions of command and Quit entries are appended to `actions`.
std::vector<qor_platform_linux::TrayMenuItem> build_tray_menu_layout(
    std::span<const qor_core::MenuItem> entries, std::int32_t& next_id,
    std::vector<MenuAction>& actions);

qor_platform_linux::TrayState initial_tray_state(const qor_core::StatusItem& item);

enum class TrayOutcomeKind : std::uint8_t { RunDirectly = 0, Deliver = 1, Quit = 2 };
struct TrayOutcome {
  TrayOutcomeKind kind = TrayOutcomeKind::RunDirectly;
  qor_core::CommandId command = 0;
  friend bool operator==(const TrayOutcome&, const TrayOutcome&) = default;
};

// None for an unknown id, a menu id without action, an activation without command and the
// other events.
std::optional<TrayOutcome> resolve_tray_event(std::string_view id,
                                              const qor_platform_linux::TrayEvent& event);
void handle_tray_event(std::string_view id, const qor_platform_linux::TrayEvent& event);
// The handler given to the service: posts the event to the main loop and returns at once.
qor_platform_linux::TrayEventHandler post_tray_event(std::string id);

// The registered ids, in order (for tests and read-back).
std::vector<std::string> tray_item_ids();
// The running service of `id`, or null.
qor_platform_linux::TrayService* tray_item_service(std::string_view id);

}  // namespace qor_toolkit_gtk
