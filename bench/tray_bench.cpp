// Replacing the tray menu and a peer reading the whole layout back: the tray service on our own
// client, beside a GDBus object that serves the same layout, both read by one GDBus client on a
// private bus. Then what hostile peers' calls cost the tray's process (at the end).
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "qor_core/gobject.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_platform_linux/tray_objects.hpp"
#include "qor_platform_linux/tray_service.hpp"
#include "qor_testing/private_bus.hpp"

namespace qor_core {
template <>
struct GFree<GMainContext> {
  static void release(GMainContext* context) noexcept { g_main_context_unref(context); }
};
template <>
struct GFree<GMainLoop> {
  static void release(GMainLoop* loop) noexcept { g_main_loop_unref(loop); }
};
template <>
struct GFree<GDBusNodeInfo> {
  static void release(GDBusNodeInfo* info) noexcept { g_dbus_node_info_unref(info); }
};
}  // namespace qor_core

namespace {

namespace dbus = qor_platform_linux;
using qor_core::GOwned;
using qor_core::GRef;

const qor_testing::PrivateBus& private_bus() {
  static auto bus = std::make_unique<qor_testing::PrivateBus>();
  return *bus;
}

// Ten submenus of nine entries each: 100 entries on two levels.
std::vector<dbus::TrayMenuItem> two_level_menu(int round) {
  std::vector<dbus::TrayMenuItem> menu;
  std::int32_t id = 1;
  for (int group = 0; group < 10; ++group) {
    dbus::TrayMenuItem submenu;
    submenu.id = id++;
    submenu.label = fmt::format("Group_{} ({})", group, round);
    for (int entry = 0; entry < 9; ++entry) {
      dbus::TrayMenuItem item;
      item.id = id++;
      item.label = fmt::format("Entry {}.{}", group, entry);
      item.toggle = entry % 3 == 0 ? dbus::TrayToggle::Unchecked : dbus::TrayToggle::None;
      submenu.children.push_back(std::move(item));
    }
    menu.push_back(std::move(submenu));
  }
  return menu;
}

GRef<GDBusConnection> gdbus_connection() {
  GOwned<GError> error;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      private_bus().address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, qor_core::out_param(error));
  if (connection == nullptr) throw std::runtime_error(error ? error->message : "no connection");
  return GRef<GDBusConnection>::adopt(connection);
}

// The whole layout, read by the GDBus client from `destination`.
bool read_layout(GDBusConnection* client, const std::string& destination) {
  GOwned<GError> error;
  GOwned<GVariant> reply(g_dbus_connection_call_sync(
      client, destination.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
      G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      qor_core::out_param(error)));
  return reply != nullptr;
}

std::string doubled(const std::string& label) {
  std::string out;
  for (char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

GVariant* gvariant_node(const dbus::TrayMenuItem& item, bool root,
                        const std::vector<dbus::TrayMenuItem>& children) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (!root) {
    g_variant_builder_add(&properties, "{sv}", "label",
                          g_variant_new_string(doubled(item.label).c_str()));
    g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
    g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(item.visible));
    if (item.toggle != dbus::TrayToggle::None) {
      g_variant_builder_add(&properties, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
      g_variant_builder_add(&properties, "{sv}", "toggle-state",
                            g_variant_new_int32(item.toggle == dbus::TrayToggle::Checked ? 1 : 0));
    }
  }
  if (!children.empty()) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  }
  GVariantBuilder nodes;
  g_variant_builder_init(&nodes, G_VARIANT_TYPE("av"));
  for (const dbus::TrayMenuItem& child : children) {
    g_variant_builder_add(&nodes, "v", gvariant_node(child, false, child.children));
  }
  return g_variant_new("(i@a{sv}@av)", root ? 0 : item.id, g_variant_builder_end(&properties),
                       g_variant_builder_end(&nodes));
}

constexpr const char* kMenuXml =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/>"
    "<arg type='(ia{sv}av)' direction='out'/></method>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "</interface></node>";

// A GDBus object serving the same layout from a thread running its own main context.
class GdbusMenuServer {
 public:
  GdbusMenuServer() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
    if (name_.empty()) throw std::runtime_error("GDBus server did not start");
  }
  ~GdbusMenuServer() {
    g_main_loop_quit(loop_.get());
    thread_.join();
  }

  const std::string& name() const { return name_; }

  void set_menu(std::vector<dbus::TrayMenuItem> menu) {
    std::uint32_t revision = 0;
    {
      std::lock_guard lock(mutex_);
      menu_ = std::move(menu);
      revision = ++revision_;
    }
    g_dbus_connection_emit_signal(connection_.get(), nullptr, "/MenuBar", "com.canonical.dbusmenu",
                                  "LayoutUpdated", g_variant_new("(ui)", revision, 0), nullptr);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<GdbusMenuServer*>(data);
    std::lock_guard lock(self->mutex_);
    dbus::TrayMenuItem root;
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u@(ia{sv}av))", self->revision_, gvariant_node(root, true, self->menu_)));
  }

  void run() {
    context_.reset(g_main_context_new());
    g_main_context_push_thread_default(context_.get());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    connection_ = gdbus_connection();
    GOwned<GDBusNodeInfo> info(g_dbus_node_info_new_for_xml(kMenuXml, nullptr));
    static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_.get(), "/MenuBar", info->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    {
      std::lock_guard lock(mutex_);
      name_ = g_dbus_connection_get_unique_name(connection_.get());
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_.get());
    connection_ = nullptr;
    g_main_context_pop_thread_default(context_.get());
  }

  GOwned<GMainContext> context_;
  GOwned<GMainLoop> loop_;
  GRef<GDBusConnection> connection_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  std::string name_;
  std::vector<dbus::TrayMenuItem> menu_;
  std::uint32_t revision_ = 1;
};

void tray_set_menu_and_read_layout(benchmark::State& state) {
  (void)private_bus();
  auto connection = qor_platform_linux::connect_session_bus();
  if (!connection.ok()) {
    state.SkipWithError("no bus");
    return;
  }
  auto service = dbus::tray_service(connection.value(), dbus::TrayState{}, two_level_menu(0),
                                    [](const dbus::TrayEvent&) {});
  if (!service.ok()) {
    state.SkipWithError("no tray service");
    return;
  }
  GRef<GDBusConnection> client = gdbus_connection();
  const std::string destination = connection.value().unique_name();
  int round = 0;
  for (auto _ : state) {
    (void)dbus::set_tray_menu(*service.value(), two_level_menu(++round));
    if (!read_layout(client.get(), destination)) {
      state.SkipWithError("GetLayout failed");
      return;
    }
  }
}
BENCHMARK(tray_set_menu_and_read_layout)->UseRealTime();

void gdbus_set_menu_and_read_layout(benchmark::State& state) {
  GdbusMenuServer server;
  server.set_menu(two_level_menu(0));
  GRef<GDBusConnection> client = gdbus_connection();
  int round = 0;
  for (auto _ : state) {
    server.set_menu(two_level_menu(++round));
    if (!read_layout(client.get(), server.name())) {
      state.SkipWithError("GetLayout failed");
      return;
    }
  }
}
BENCHMARK(gdbus_set_menu_and_read_layout)->UseRealTime();

}  // namespace

namespace {
// The object's own share of a read: building the whole layout reply and its wire bytes.
void tray_layout_reply_bytes(benchmark::State& state) {
  (void)private_bus();
  auto connection = qor_platform_linux::connect_session_bus();
  if (!connection.ok()) {
    state.SkipWithError("no bus");
    return;
  }
  dbus::TrayState initial;
  initial.menu = two_level_menu(0);
  dbus::TrayShared shared(std::move(initial), [](const dbus::TrayEvent&) {});
  const std::vector<dbus::DbusValue> args = {dbus::DbusValue(std::int32_t{0}),
                                             dbus::DbusValue(std::int32_t{-1}),
                                             dbus::array_value("s", {})};
  dbus::IncomingCall call{
      "/MenuBar",          "GetLayout",       args, std::string("com.canonical.dbusmenu"),
      std::string(":1.2"), connection.value()};
  dbus::DbusMessage request =
      dbus::new_method_call(":1.1", "/MenuBar", "com.canonical.dbusmenu", "GetLayout", args);
  request.serial = 9;
  request.sender = ":1.2";
  for (auto _ : state) {
    auto reply = dbus::handle_dbusmenu(shared, call);
    dbus::DbusMessage answer =
        dbus::new_method_return(request, std::move(std::get<std::vector<dbus::DbusValue>>(reply)));
    answer.serial = 10;
    auto bytes = dbus::build_message(answer);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(tray_layout_reply_bytes);
}  // namespace

// ---- Hostile peers --------------------------------------------------------------------------
// Hostile calls from another connection on the bus to a tray item on our own client, each run
// once (Iterations(1)): a GetGroupProperties of one id repeated a million times (4 MB), an
// EventGroup of 200,000 clicks (6 MB), and an AboutToShowGroup of four million unknown ids
// (16 MB) during which the main thread keeps replacing the menu. The peer is a child process, so
// the counters are the tray's process alone: the growth of its resident set at the peak, what
// stays after the call, the longest menu update, and how many updates had to wait (a busy
// machine can still preempt one).

namespace {
using Clock = std::chrono::steady_clock;
// The peer waits for its answer however long it takes, so the whole cost is measured.
constexpr std::chrono::milliseconds kPatience{std::chrono::minutes(5)};

// An "ai" of `count` copies of `id`, packed as it travels.
dbus::DbusValue repeated_id(std::int32_t id, std::size_t count) {
  dbus::DbusArray array;
  array.element_signature = "i";
  array.packed.reserve(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      array.packed.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(id) >> shift));
    }
  }
  return dbus::DbusValue(std::move(array));
}

double status_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// How often this thread gave up its processor to wait (for a lock, say), as opposed to being
// preempted.
long voluntary_switches() {
  std::ifstream status("/proc/thread-self/status");
  constexpr std::string_view kField = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(kField)) return std::stol(line.substr(kField.size()));
  }
  return 0;
}

// The resident set's peak starts again from what it is now.
void restart_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct TrayUnderTest {
  dbus::DbusConnection own;
  std::unique_ptr<dbus::TrayService> service;
};

std::optional<TrayUnderTest> tray_under_test(benchmark::State& state) {
  (void)private_bus();
  auto own = dbus::connect_session_bus();
  if (!own.ok()) {
    state.SkipWithError("no bus");
    return std::nullopt;
  }
  auto service = dbus::tray_service(own.value(), dbus::TrayState{}, two_level_menu(0),
                                    [](const dbus::TrayEvent&) {});
  if (!service.ok()) {
    state.SkipWithError("no tray service");
    return std::nullopt;
  }
  return TrayUnderTest{std::move(own).value(), std::move(service).value()};
}

// A peer in a child process that makes one call to the tray's menu and writes one byte to the
// pipe when it has its answer: 1 when it was refused.
class Peer {
 public:
  Peer(const std::string& destination, std::string member,
       std::function<std::vector<dbus::DbusValue>()> make_args) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(channel[0]);
      auto peer = dbus::connect_session_bus();
      char refused = 1;
      if (peer.ok()) {
        const std::vector<dbus::DbusValue> args = make_args();
        refused = peer.value()
                          .call_blocking(destination, dbus::kMenuBarPath, dbus::kDbusMenuInterface,
                                         member, args, kPatience)
                          .ok()
                      ? 0
                      : 1;
      }
      (void)!::write(channel[1], &refused, 1);
      ::_exit(0);
    }
    ::close(channel[1]);
    answer_ = channel[0];
  }
  ~Peer() {
    ::close(answer_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // Whether the answer came (waits at most `wait`).
  bool answered(std::chrono::milliseconds wait) {
    pollfd ready{answer_, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(wait.count())) == 1;
  }
  bool refused() {
    char byte = 1;
    (void)!::read(answer_, &byte, 1);
    return byte != 0;
  }

 private:
  pid_t pid_ = -1;
  int answer_ = -1;
};

void set_memory_counters(benchmark::State& state, double before_mb) {
  state.counters["peak_growth_MB"] = status_mb("VmHWM") - before_mb;
  state.counters["kept_MB"] = status_mb("VmRSS") - before_mb;
}

// One hostile call; the time is the peer's, from its start to its answer.
void run_hostile_call(benchmark::State& state, std::string member,
                      std::function<std::vector<dbus::DbusValue>()> make_args) {
  auto tray = tray_under_test(state);
  if (!tray) return;
  restart_peak();
  const double before = status_mb("VmRSS");
  bool refused = false;
  for (auto _ : state) {
    Peer peer(tray->own.unique_name(), member, make_args);
    peer.answered(kPatience);
    refused = peer.refused();
  }
  set_memory_counters(state, before);
  state.counters["refused"] = refused ? 1 : 0;
}

void tray_hostile_group_properties(benchmark::State& state) {
  run_hostile_call(state, "GetGroupProperties", [] {
    return std::vector<dbus::DbusValue>{repeated_id(1, 1'000'000), dbus::array_value("s", {})};
  });
}
BENCHMARK(tray_hostile_group_properties)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 200,000 clicks on one entry in one call (about 6 MB).
void tray_hostile_event_group(benchmark::State& state) {
  run_hostile_call(state, "EventGroup", [] {
    const dbus::DbusValue click = dbus::struct_value(
        {dbus::DbusValue(std::int32_t{2}), dbus::string_value("clicked"),
         dbus::variant_value(dbus::DbusValue(std::int32_t{0})), dbus::DbusValue(0u)});
    return std::vector<dbus::DbusValue>{
        dbus::array_value("(isvu)", std::vector<dbus::DbusValue>(200'000, click))};
  });
}
BENCHMARK(tray_hostile_event_group)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void tray_update_during_hostile_about_to_show(benchmark::State& state) {
  auto tray = tray_under_test(state);
  if (!tray) return;
  restart_peak();
  const double before = status_mb("VmRSS");
  Clock::duration worst{};
  int updates = 0;
  int blocked = 0;
  for (auto _ : state) {
    // An id the menu lacks: each one is looked for through the whole menu.
    Peer peer(tray->own.unique_name(), "AboutToShowGroup",
              [] { return std::vector<dbus::DbusValue>{repeated_id(999, 4'000'000)}; });
    // The program's own updates, one a millisecond, for as long as the peer's call lasts.
    while (!peer.answered(std::chrono::milliseconds(1))) {
      const long switches = voluntary_switches();
      const Clock::time_point started = Clock::now();
      (void)dbus::set_tray_menu(*tray->service, two_level_menu(++updates));
      worst = std::max(worst, Clock::now() - started);
      blocked += voluntary_switches() != switches ? 1 : 0;
    }
  }
  set_memory_counters(state, before);
  state.counters["updates"] = updates;
  // Updates during which the main thread waited rather than ran or was preempted.
  state.counters["updates_that_waited"] = blocked;
  state.counters["update_worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
}
BENCHMARK(tray_update_during_hostile_about_to_show)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same updates for a second with no peer: what one update costs on this machine anyway.
void tray_update_alone(benchmark::State& state) {
  auto tray = tray_under_test(state);
  if (!tray) return;
  Clock::duration worst{};
  int updates = 0;
  for (auto _ : state) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
      const Clock::time_point started = Clock::now();
      (void)dbus::set_tray_menu(*tray->service, two_level_menu(++updates));
      worst = std::max(worst, Clock::now() - started);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  state.counters["updates"] = updates;
  state.counters["update_worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
}
BENCHMARK(tray_update_alone)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
