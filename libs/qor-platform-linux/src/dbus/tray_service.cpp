// The tray service: the item's life on the bus from export to withdrawal.

#include "qor_platform_linux/tray_service.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <fmt/format.h>

#include "qor/env.hpp"
#include "qor_platform_linux/tray_objects.hpp"

namespace qor_platform_linux {
namespace {

// Exports a tray item and its menu on a D-Bus connection, registers the item with the watcher and
// keeps it current. tray_service works in a fixed order: objects, bus name, match rule and
// handler, then registration, so the watcher is told of an item that can already answer. The
// setters change the state in TrayShared and then emit the matching signal, while the exported
// handlers read that same state. stop_tray_service undoes the setup by the marks kept in
// TrayService, and the destructor calls it too.
constexpr std::string_view kWatcherPath = "/StatusNotifierWatcher";
constexpr std::string_view kRegisterMethod = "RegisterStatusNotifierItem";
constexpr std::string_view kBusName = "org.freedesktop.DBus";
// With this flag the bus answers at once when another connection owns the name, and does not put
// this one in a queue for it.
constexpr std::uint32_t kDoNotQueue = 4;
constexpr std::uint32_t kPrimaryOwner = 1;
constexpr std::uint32_t kAlreadyOwner = 4;

// Process-wide, so that the services of one process ask for distinct names.
std::atomic<std::uint32_t> g_name_counter{1};

using Result = DbusResult<qor::Unit>;

// The result of update goes to `values`, which builds the signal's body from it. The signal
// follows the update, so a peer that reacts by asking again finds the new state. If the emit
// fails, the error is returned but the state stays changed.
template <class F>
Result change_then_emit(TrayService& service, F&& change, std::string_view path,
                        std::string_view interface, std::string_view member,
                        std::vector<DbusValue> (*values)(std::uint32_t)) {
  // Publishes a new state: a peer's call that reads the old one is never waited for.
  const std::uint32_t revision = service.shared->update(std::forward<F>(change));
  const std::vector<DbusValue> body = values(revision);
  return service.connection.emit_signal(path, interface, member, body);
}

std::vector<DbusValue> no_values(std::uint32_t) { return {}; }
// The second value is the parent whose children changed; 0 is the menu's root, so hosts take the
// whole layout as changed.
std::vector<DbusValue> layout_values(std::uint32_t revision) {
  return {DbusValue(revision), DbusValue(std::int32_t{0})};
}

}  // namespace

TrayService::~TrayService() { stop_tray_service(*this); }

std::string watcher_match_rule() {
  // The arg0 part limits the rule to the watcher's name; without it the bus would send this
  // connection a signal for every name that changes hands.
  return fmt::format("type='signal',sender='{}',interface='{}',member='NameOwnerChanged',arg0='{}'",
                     kBusName, kBusName, kWatcherName);
}

bool is_sandboxed() {
  struct stat info {};
  // Flatpak puts this file at the root of its sandbox, and snap sets SNAP for the programs it
  // runs.
  if (::stat("/.flatpak-info", &info) == 0) return true;
  return qor::env_bytes("SNAP").has_value();
}

bool watcher_present(const DbusConnection& connection) {
  return connection.name_has_owner(kWatcherName);
}

void on_watcher_owner_changed(const DbusConnection& connection, const DbusMessage& signal,
                              std::string_view service_name) {
  const auto& body = signal.body;
  // The body holds the name, its old owner and its new owner. An empty new owner means that the
  // watcher has gone, so there is nobody to register with; otherwise a newly started watcher has
  // to be told of the item again.
  if (body.size() != 3) return;
  const auto* name = body[0].get_if<std::string>();
  const auto* new_owner = body[2].get_if<std::string>();
  if (name == nullptr || *name != kWatcherName || new_owner == nullptr || new_owner->empty()) {
    return;
  }
  const std::vector<DbusValue> args = {string_value(service_name)};
  (void)connection.send_call_no_reply(kWatcherName, kWatcherPath, kWatcherName, kRegisterMethod,
                                      args);
}

DbusResult<std::unique_ptr<TrayService>> tray_service(DbusConnection connection, TrayState initial,
                                                      std::vector<TrayMenuItem> menu,
                                                      TrayEventHandler on_event) {
  using R = DbusResult<std::unique_ptr<TrayService>>;
  initial.menu = std::move(menu);
  // Replaces whatever revision the caller passed in; set_tray_menu counts on from 1.
  initial.revision = 1;
  auto shared = std::make_shared<TrayShared>(std::move(initial), std::move(on_event));

  // The handlers hold the shared state and not the service, so a call still running while the
  // service is destroyed keeps its state alive.
  auto item_handler = qor::share_fn<ObjectReply(const IncomingCall&)>(
      [shared](const IncomingCall& call) { return handle_status_notifier_item(*shared, call); });
  if (auto exported = connection.export_object(kStatusNotifierItemPath, item_handler);
      !exported.ok()) {
    return R::failure(exported.error());
  }
  auto menu_handler = qor::share_fn<ObjectReply(const IncomingCall&)>(
      [shared](const IncomingCall& call) { return handle_dbusmenu(*shared, call); });
  if (auto exported = connection.export_object(kMenuBarPath, menu_handler); !exported.ok()) {
    // No TrayService exists yet whose destructor could withdraw the first object, so it is done by
    // hand.
    connection.unexport_object(kStatusNotifierItemPath);
    return R::failure(exported.error());
  }

  // From here a failure drops the service, which withdraws what was set up.
  auto service = std::make_unique<TrayService>(connection, shared);
  // Remains the registered name in a sandbox, where no other name is requested.
  service->service_name = connection.unique_name();

  if (!is_sandboxed()) {
    // In process 4321 the first service asks for org.kde.StatusNotifierItem-4321-1 and the second
    // for one ending in -2. The number is used up even if the request fails.
    const std::uint32_t n = g_name_counter.fetch_add(1);
    std::string name = fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), n);
    auto code = connection.request_name(name, kDoNotQueue);
    if (!code.ok()) return R::failure(code.error());
    if (code.value() != kPrimaryOwner && code.value() != kAlreadyOwner) {
      return R::failure(DbusError::protocol(
          fmt::format("could not own {} (RequestName answered {})", name, code.value())));
    }
    // Set only once the name is owned, so that stopping does not release a name that was never
    // obtained. It must also come before the handler below, which copies service_name.
    service->service_name = std::move(name);
    service->owns_name = true;
  }

  const std::string rule = watcher_match_rule();
  if (auto added = connection.add_match(rule); !added.ok()) return R::failure(added.error());
  // Recorded after add_match has succeeded, because stop_tray_service removes the rule whenever
  // this text is not empty.
  service->match_rule = rule;

  // The rule above makes the bus deliver the signal; this one picks it out among the messages that
  // arrive. It sets no condition on the name, so on_watcher_owner_changed checks that itself.
  MatchRule local;
  local.sender = std::string(kBusName);
  local.interface = std::string(kBusName);
  local.member = "NameOwnerChanged";
  service->match_id = connection.add_match_handler(
      std::move(local),
      qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
          [name = service->service_name](const DbusConnection& on, const DbusMessage& signal) {
            on_watcher_owner_changed(on, signal, name);
          }));

  // Asked only after the handler is in place: a watcher that starts in between is then caught by
  // its signal, at the price of a possible second registration. With no watcher present the
  // service is still returned and registers when one appears.
  if (watcher_present(connection)) {
    const std::vector<DbusValue> args = {string_value(service->service_name)};
    auto registered =
        connection.call_method(kWatcherName, kWatcherPath, kWatcherName, kRegisterMethod, args);
    if (!registered.ok()) return R::failure(registered.error());
  }
  return service;
}

Result set_tray_title(TrayService& service, std::string_view title) {
  return change_then_emit(
      service,
      [&](TrayState& state) {
        state.title = std::string(title);
        // Titles, tooltips and icons have no revision; no_values ignores this 0.
        return std::uint32_t{0};
      },
      kStatusNotifierItemPath, kStatusNotifierItemInterface, "NewTitle", no_values);
}

Result set_tray_tooltip(TrayService& service, std::string_view tooltip) {
  return change_then_emit(
      service,
      [&](TrayState& state) {
        state.tooltip = std::string(tooltip);
        return std::uint32_t{0};
      },
      kStatusNotifierItemPath, kStatusNotifierItemInterface, "NewToolTip", no_values);
}

Result set_tray_icon(TrayService& service, std::string_view icon_name,
                     std::vector<TrayPixmap> pixmaps) {
  return change_then_emit(
      service,
      [&](TrayState& state) {
        // Name and pixmaps change in one update, so that no state is published with the new name
        // and the old pixmaps.
        state.icon_name = std::string(icon_name);
        state.icon_pixmaps = std::move(pixmaps);
        return std::uint32_t{0};
      },
      kStatusNotifierItemPath, kStatusNotifierItemInterface, "NewIcon", no_values);
}

Result set_tray_menu(TrayService& service, std::vector<TrayMenuItem> menu) {
  return change_then_emit(
      service,
      [&](TrayState& state) {
        state.menu = std::move(menu);
        state.revision += 1;  // wraps at 2^32
        return state.revision;
      },
      kMenuBarPath, kDbusMenuInterface, "LayoutUpdated", layout_values);
}

// May run twice, by hand and then from the destructor: each guarded part clears its mark, so a
// second run repeats only the two unexports.
void stop_tray_service(TrayService& service) {
  service.connection.unexport_object(kStatusNotifierItemPath);
  service.connection.unexport_object(kMenuBarPath);
  if (service.match_id) {
    const std::uint64_t id = *service.match_id;
    service.match_id.reset();
    service.connection.remove_match_handler(id);
  }
  if (!service.match_rule.empty()) {
    (void)service.connection.remove_match(service.match_rule);
    service.match_rule.clear();
  }
  if (service.owns_name) {
    (void)service.connection.release_name(service.service_name);
    service.owns_name = false;
  }
}

}  // namespace qor_platform_linux
