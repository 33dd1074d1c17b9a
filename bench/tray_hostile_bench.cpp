// Hostile calls from another connection on the bus to a tray item on our own client, each run
// once (Iterations(1)): a GetGroupProperties of one id repeated a million times (4 MB), and an
// AboutToShowGroup of four million ids (16 MB) during which the main thread keeps replacing the
// menu. The counters give the growth of the resident set at its peak and what stays after the
// call (the peer's own copy of its call, about twice its size, included), and the longest wait
// of one menu update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "qor_platform_linux/dbus_session.hpp"
#include "qor_platform_linux/tray_objects.hpp"
#include "qor_testing/private_bus.hpp"
#include "shell/tray_service.hpp"

namespace {

namespace dbus = qor_platform_linux;
using Clock = std::chrono::steady_clock;
// The peer waits for its answer however long it takes, so the whole cost is measured.
constexpr std::chrono::milliseconds kPatience{std::chrono::minutes(5)};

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
    submenu.label = fmt::format("Group {} ({})", group, round);
    for (int entry = 0; entry < 9; ++entry) {
      dbus::TrayMenuItem item;
      item.id = id++;
      item.label = fmt::format("Entry {}.{}", group, entry);
      submenu.children.push_back(std::move(item));
    }
    menu.push_back(std::move(submenu));
  }
  return menu;
}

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

// The resident set's peak starts again from what it is now.
void restart_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct TrayUnderTest {
  dbus::DbusConnection own;
  std::unique_ptr<qor_toolkit_gtk::TrayService> service;
  dbus::DbusConnection peer;
};

std::optional<TrayUnderTest> tray_under_test(benchmark::State& state) {
  (void)private_bus();
  auto own = dbus::connect_session_bus();
  auto peer = dbus::connect_session_bus();
  if (!own.ok() || !peer.ok()) {
    state.SkipWithError("no bus");
    return std::nullopt;
  }
  auto service = qor_toolkit_gtk::tray_service(own.value(), dbus::TrayState{}, two_level_menu(0),
                                               [](const dbus::TrayEvent&) {});
  if (!service.ok()) {
    state.SkipWithError("no tray service");
    return std::nullopt;
  }
  return TrayUnderTest{std::move(own).value(), std::move(service).value(),
                       std::move(peer).value()};
}

void set_memory_counters(benchmark::State& state, double before_mb) {
  state.counters["peak_growth_MB"] = status_mb("VmHWM") - before_mb;
  state.counters["kept_MB"] = status_mb("VmRSS") - before_mb;
}

void tray_hostile_group_properties(benchmark::State& state) {
  auto tray = tray_under_test(state);
  if (!tray) return;
  const std::vector<dbus::DbusValue> args = {repeated_id(1, 1'000'000),
                                             dbus::array_value("s", {})};
  restart_peak();
  const double before = status_mb("VmRSS");
  bool refused = false;
  for (auto _ : state) {
    auto reply = tray->peer.call_blocking(tray->own.unique_name(), dbus::kMenuBarPath,
                                          dbus::kDbusMenuInterface, "GetGroupProperties", args,
                                          kPatience);
    refused = !reply.ok();
  }
  set_memory_counters(state, before);
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(tray_hostile_group_properties)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 200,000 clicks on one entry in one call (about 6 MB).
void tray_hostile_event_group(benchmark::State& state) {
  auto tray = tray_under_test(state);
  if (!tray) return;
  std::vector<dbus::DbusValue> clicks;
  {
    const dbus::DbusValue click = dbus::struct_value(
        {dbus::DbusValue(std::int32_t{2}), dbus::string_value("clicked"),
         dbus::variant_value(dbus::DbusValue(std::int32_t{0})), dbus::DbusValue(0u)});
    clicks.assign(200'000, click);
  }
  const std::vector<dbus::DbusValue> args = {dbus::array_value("(isvu)", std::move(clicks))};
  restart_peak();
  const double before = status_mb("VmRSS");
  bool refused = false;
  for (auto _ : state) {
    auto reply = tray->peer.call_blocking(tray->own.unique_name(), dbus::kMenuBarPath,
                                          dbus::kDbusMenuInterface, "EventGroup", args, kPatience);
    refused = !reply.ok();
  }
  set_memory_counters(state, before);
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(tray_hostile_event_group)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void tray_update_during_hostile_about_to_show(benchmark::State& state) {
  auto tray = tray_under_test(state);
  if (!tray) return;
  const std::vector<dbus::DbusValue> args = {repeated_id(1, 4'000'000)};
  restart_peak();
  const double before = status_mb("VmRSS");
  Clock::duration worst{};
  int updates = 0;
  for (auto _ : state) {
    std::atomic<bool> answered{false};
    std::thread caller([&] {
      (void)tray->peer.call_blocking(tray->own.unique_name(), dbus::kMenuBarPath,
                                     dbus::kDbusMenuInterface, "AboutToShowGroup", args,
                                     kPatience);
      answered = true;
    });
    // The program's own updates, one a millisecond, for as long as the peer's call lasts.
    while (!answered) {
      const Clock::time_point started = Clock::now();
      (void)qor_toolkit_gtk::set_tray_menu(*tray->service, two_level_menu(++updates));
      worst = std::max(worst, Clock::now() - started);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    caller.join();
  }
  set_memory_counters(state, before);
  state.counters["updates"] = updates;
  state.counters["update_worst_ms"] =
      std::chrono::duration<double, std::milli>(worst).count();
}
BENCHMARK(tray_update_during_hostile_about_to_show)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
