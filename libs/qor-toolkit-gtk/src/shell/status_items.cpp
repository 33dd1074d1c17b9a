// The per-thread tray registry and the road of host events back to the application.

#include "shell/status_items.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "input/cross_thread_tasks.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/log.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "shell/tray_icons.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace dbus = qor_platform_linux;

constexpr std::string_view kTrayTarget = "qor_toolkit_gtk::shell::tray";
// Queued work for the window root.
constexpr std::uint64_t kTrayRootNode = ~std::uint64_t{0};

using Registry = std::vector<TrayRegistration>;
// Keeps the running services alive: dropping a registration releases its service and connection.
thread_local constinit qor::ThreadSlot<qor::BorrowCell<Registry>> t_tray_registry{"tray registry"};

qor::BorrowCell<Registry>& registry() { return t_tray_registry.get(); }

// The tooltip stands in for an empty title.
const std::string& shown_title(const qor_core::StatusItem& item) {
  return item.title.empty() ? item.tooltip : item.title;
}

// An absent value means an entry without a check mark, while false means one that has a mark but
// is off.
dbus::TrayToggle toggle_of(const std::optional<bool>& checked) {
  if (!checked) return dbus::TrayToggle::None;
  return *checked ? dbus::TrayToggle::Checked : dbus::TrayToggle::Unchecked;
}

// Sends the host only the properties that differ from the stored item. The results are ignored, so
// a failed call does not stop the later ones.
void update_registration(TrayRegistration& registration, const qor_core::StatusItem& item,
                         std::vector<dbus::TrayMenuItem> menu, std::vector<MenuAction> actions) {
  dbus::TrayService& service = *registration.service;
  // This refers into the registration itself, so the stored item may be overwritten only at the
  // end, after the comparisons.
  const qor_core::StatusItem& old = registration.item;
  if (item.menu != old.menu) {
    (void)dbus::set_tray_menu(service, std::move(menu));
    // The actions are replaced together with the menu, because their ids are the ones given out
    // while that menu was built.
    registration.actions = std::move(actions);
  }
  // A change of symbolic alone also redraws the icon, since it decides whether the pixmaps are
  // tinted.
  if (item.icon != old.icon || item.symbolic != old.symbolic) {
    TrayIcon icon = tray_icon_name(item);
    (void)dbus::set_tray_icon(service, icon.name, std::move(icon.pixmaps));
  }
  if (item.title != old.title) (void)dbus::set_tray_title(service, shown_title(item));
  if (item.tooltip != old.tooltip) (void)dbus::set_tray_tooltip(service, item.tooltip);
  registration.item = item;
}

// Builds a complete registration or none. A failure at either step is logged and returned as none,
// and a connection already opened is released on the way out.
std::optional<TrayRegistration> start_registration(const qor_core::StatusItem& item,
                                                   std::vector<dbus::TrayMenuItem> menu,
                                                   std::vector<MenuAction> actions) {
  auto connection = dbus::connect_session_bus();
  if (!connection.ok()) {
    qor::log(qor::Level::Warn, kTrayTarget, "gtk: no session bus for status item {}: {}", item.id,
             connection.error().to_text());
    return std::nullopt;
  }
  // The handler is given the item's id, not a pointer to the registration, which does not exist
  // yet and may later move or be dropped.
  auto service = dbus::tray_service(connection.value(), initial_tray_state(item), std::move(menu),
                                    post_tray_event(item.id));
  if (!service.ok()) {
    qor::log(qor::Level::Warn, kTrayTarget, "gtk: status item {} not shown: {}", item.id,
             service.error().to_text());
    return std::nullopt;
  }
  qor::log(qor::Level::Debug, kTrayTarget, "gtk: status item {} on {}", item.id,
           service.value()->service_name);
  return TrayRegistration{std::move(connection).value(), std::move(service).value(), item,
                          std::move(actions)};
}

}  // namespace

dbus::TrayState initial_tray_state(const qor_core::StatusItem& item) {
  dbus::TrayState state;
  state.id = item.id;
  state.title = shown_title(item);
  state.tooltip = item.tooltip;
  TrayIcon icon = tray_icon_name(item);
  state.icon_name = std::move(icon.name);
  state.icon_pixmaps = std::move(icon.pixmaps);
  // Without an activate command a plain click has nothing to run, so the host is told that the
  // item is only a menu.
  state.item_is_menu = item.activate == 0;
  state.status = dbus::TrayStatus::Active;
  state.category = dbus::TrayCategory::ApplicationStatus;
  return state;
}

std::vector<dbus::TrayMenuItem> build_tray_menu_layout(std::span<const qor_core::MenuItem> entries,
                                                       std::int32_t& next_id,
                                                       std::vector<MenuAction>& actions) {
  std::vector<dbus::TrayMenuItem> items;
  for (const qor_core::MenuItem& entry : entries) {
    // The id is taken before the entry's kind is known. With next_id at 1, the entries command 7,
    // an action with nothing to run, and a submenu holding command 9 get ids 1, 2, 3 and 4. Id 2
    // is not shown, and the actions become 1 to 7 and 4 to 9.
    const std::int32_t id = next_id++;
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      dbus::TrayMenuItem item;
      item.id = id;
      item.label = submenu->label;
      // The recursion shares the counter and the action list, so ids stay unique across all levels
      // and one flat search finds a nested entry.
      item.children = build_tray_menu_layout(submenu->entries, next_id, actions);
      items.push_back(std::move(item));
      continue;
    }
    if (std::holds_alternative<qor_core::menu::Separator>(entry.entry)) {
      items.push_back(dbus::TrayMenuItem::separator_entry(id));
      continue;
    }
    const auto& action = std::get<qor_core::menu::Action>(entry.entry);
    dbus::TrayMenuItem item;
    item.id = id;
    item.label = action.label;
    item.enabled = action.enabled;
    item.toggle = toggle_of(action.checked);
    // A command wins over the role: a Quit entry that carries one runs the command instead of
    // quitting directly.
    if (action.command != 0) {
      actions.push_back({id, MenuActionKind::RunCommand, action.command});
    } else if (action.role == qor_core::MenuRole::Quit) {
      actions.push_back({id, MenuActionKind::Quit, 0});
      if (item.label.empty()) item.label = "Quit";
    } else {
      continue;  // nothing to run: not shown
    }
    items.push_back(std::move(item));
  }
  return items;
}

void start_tray_item(std::span<const qor_core::StatusItem> items) {
  auto held = registry().borrow_mut();
  Registry& registrations = *held;
  // A closed connection never answers the host again: drop it, so it starts afresh below.
  std::erase_if(registrations, [](const TrayRegistration& registration) {
    return registration.connection.is_closed();
  });
  // Items no longer listed are dropped before new ones start; an empty list therefore drops all of
  // them.
  std::erase_if(registrations, [&](const TrayRegistration& registration) {
    return std::none_of(items.begin(), items.end(), [&](const qor_core::StatusItem& item) {
      return item.id == registration.item.id;
    });
  });
  for (const qor_core::StatusItem& item : items) {
    // Numbering starts again at 1 for each item, so a menu id means something only together with
    // its item's id.
    std::int32_t next_id = 1;
    std::vector<MenuAction> actions;
    std::vector<dbus::TrayMenuItem> menu = build_tray_menu_layout(item.menu, next_id, actions);
    // If an id is listed twice, the second entry finds the registration started by the first and
    // updates it, so the later one wins.
    auto found = std::find_if(
        registrations.begin(), registrations.end(),
        [&](const TrayRegistration& registration) { return registration.item.id == item.id; });
    if (found != registrations.end()) {
      // An unchanged item causes no bus calls; the menu just built is thrown away.
      if (found->item == item) continue;
      update_registration(*found, item, std::move(menu), std::move(actions));
      continue;
    }
    // A failed start leaves no registration, so the next call with this item tries again.
    if (auto registration = start_registration(item, std::move(menu), std::move(actions))) {
      registrations.push_back(std::move(*registration));
    }
  }
}

std::optional<TrayOutcome> resolve_tray_event(std::string_view id, const dbus::TrayEvent& event) {
  auto held = registry().borrow();
  const Registry& registrations = *held;
  auto found = std::find_if(
      registrations.begin(), registrations.end(),
      [&](const TrayRegistration& registration) { return registration.item.id == id; });
  // Events arrive through the main loop, so the item may have been dropped while one was waiting.
  if (found == registrations.end()) return std::nullopt;
  if (const auto* menu_item = std::get_if<dbus::tray_event::MenuItem>(&event.value)) {
    for (const MenuAction& action : found->actions) {
      if (action.id != menu_item->id) continue;
      if (action.kind == MenuActionKind::Quit) return TrayOutcome{TrayOutcomeKind::Quit, 0};
      return TrayOutcome{TrayOutcomeKind::Deliver, action.command};
    }
    // Submenus and separators have ids but no actions, so events for them end here.
    return std::nullopt;
  }
  if (std::holds_alternative<dbus::tray_event::Activate>(event.value)) {
    if (found->item.activate == 0) return std::nullopt;
    // A click on the icon runs its command directly, while a menu entry's command is delivered as
    // a tree event.
    return TrayOutcome{TrayOutcomeKind::RunDirectly, found->item.activate};
  }
  return std::nullopt;
}

void handle_tray_event(std::string_view id, const dbus::TrayEvent& event) {
  // The outcome is a copy and the registry's borrow ends inside this call. That matters because
  // the command run below may call start_tray_item, which needs the registry for writing.
  std::optional<TrayOutcome> outcome = resolve_tray_event(id, event);
  if (!outcome) return;
  qor::log(qor::Level::Debug, kTrayTarget, "gtk: status item {} event {}", id,
           dbus::tray_event_text(event));
  switch (outcome->kind) {
    case TrayOutcomeKind::Quit:
      qor_core::quit_app();
      break;
    case TrayOutcomeKind::RunDirectly:
      qor_core::menu_activate(outcome->command);
      break;
    case TrayOutcomeKind::Deliver:
      // Goes to the window root, since a tray entry belongs to no node of its own.
      emit_event(kTrayRootNode, qor_core::TreeEvent::MenuActivated{outcome->command});
      break;
  }
}

dbus::TrayEventHandler post_tray_event(std::string id) {
  return [id = std::move(id)](const dbus::TrayEvent& event) {
    // The id and the event are copied into the task, because it runs after this handler has
    // returned. The registry is not touched here: it is per thread, and this may run on another
    // one.
    post_from_any_thread([id, event] { handle_tray_event(id, event); });
  };
}

std::vector<std::string> tray_item_ids() {
  std::vector<std::string> ids;
  for (const TrayRegistration& registration : *registry().borrow()) {
    ids.push_back(registration.item.id);
  }
  return ids;
}

// The registry keeps ownership. The pointer survives growth of the list, as the service is held by
// unique_ptr, but not the removal of its item.
dbus::TrayService* tray_item_service(std::string_view id) {
  for (TrayRegistration& registration : *registry().borrow_mut()) {
    if (registration.item.id == id) return registration.service.get();
  }
  return nullptr;
}

}  // namespace qor_toolkit_gtk
