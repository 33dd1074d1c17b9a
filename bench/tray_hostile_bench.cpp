// Hostile calls from another connection on the bus to a tray item on our own client, each run
// once (Iterations(1)): a GetGroupProperties of one id repeated a million times (4 MB), an
// EventGroup of 200,000 clicks (6 MB), and an AboutToShowGroup of four million unknown ids
// (16 MB) during which the main thread keeps replacing the menu. The peer is a child process, so
// the counters are the tray's process alone: the growth of its resident set at the peak, what
// stays after the call, the longest menu update, and how many updates had to wait (a busy
// machine can still preempt one).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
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
  std::unique_ptr<qor_toolkit_gtk::TrayService> service;
};

std::optional<TrayUnderTest> tray_under_test(benchmark::State& state) {
  (void)private_bus();
  auto own = dbus::connect_session_bus();
  if (!own.ok()) {
    state.SkipWithError("no bus");
    return std::nullopt;
  }
  auto service = qor_toolkit_gtk::tray_service(own.value(), dbus::TrayState{}, two_level_menu(0),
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
BENCHMARK(tray_hostile_group_properties)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
      (void)qor_toolkit_gtk::set_tray_menu(*tray->service, two_level_menu(++updates));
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
      (void)qor_toolkit_gtk::set_tray_menu(*tray->service, two_level_menu(++updates));
      worst = std::max(worst, Clock::now() - started);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  state.counters["updates"] = updates;
  state.counters["update_worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
}
BENCHMARK(tray_update_alone)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
