#pragma once

// The two objects a tray item exports: the item at "/StatusNotifierItem" and its menu at
// "/MenuBar". Both handlers run on the connection's reader thread and never block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor_platform_linux/dbus_connection.hpp"
#include "qor_platform_linux/tray_records.hpp"

namespace qor_platform_linux {

inline constexpr std::string_view kStatusNotifierItemPath = "/StatusNotifierItem";
inline constexpr std::string_view kStatusNotifierItemInterface = "org.kde.StatusNotifierItem";
inline constexpr std::string_view kMenuBarPath = "/MenuBar";
inline constexpr std::string_view kDbusMenuInterface = "com.canonical.dbusmenu";

// ---- The item --------------------------------------------------------------------------------

ObjectReply handle_status_notifier_item(TrayShared& shared, const IncomingCall& call);
// The property's value; nothing for a name the item does not have.
std::optional<DbusValue> tray_property(const TrayState& state, std::string_view name);

// ---- The menu --------------------------------------------------------------------------------

ObjectReply handle_dbusmenu(TrayShared& shared, const IncomingCall& call);
// The first entry with `id`, an entry before its children.
const TrayMenuItem* find_menu_item(std::span<const TrayMenuItem> items, std::int32_t id);
std::vector<PropertyPair> menu_item_properties(const TrayMenuItem& item);
std::vector<PropertyPair> menu_root_properties();
// One "(ia{sv}av)" node; a negative depth takes the whole subtree.
DbusValue menu_layout_node(std::int32_t id, std::span<const PropertyPair> properties,
                           std::span<const TrayMenuItem> children, std::int32_t depth,
                           std::span<const std::string> filter);
// A host's event on an entry; false when the id names no entry. A click on an enabled entry
// that is no separator reaches the program as MenuItem.
bool handle_menu_event(TrayShared& shared, std::int32_t id, std::string_view event_id);
std::optional<DbusValue> tray_menu_properties(std::string_view name);

}  // namespace qor_platform_linux
