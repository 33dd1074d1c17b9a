// How long after a change Qor Loom's store holds it: the real qor-loom started as a process with
// automation on, on a store of 1 (the first start's default item), 10,000 and 30,000 items; each
// iteration adds an item over the automation socket and is timed from the request to the moment
// the store at its path (a new file, renamed into place after its fsync) holds the new item. The
// store is watched by its inode, then read; no clock of the program is trusted.
//
// Counters, in milliseconds: save_ms (median), save_max_ms, and over_bound, the adds whose save
// took longer than the 100 ms the README gives for a store of up to about 30,000 items on a disk
// at rest. On a busy disk the fsync alone may take longer; the benchmark says by how much.
// loom_first_save times the first add after a start beside the later ones, on a store of 100,000
// items; loom_first_add_killed kills the program right after that first add and counts the adds
// lost. It needs a display (DISPLAY) for the window.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "qor/unique_fd.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"
#include "qor_testing/temp_dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "loom-save-bench";
constexpr double kBoundMs = 100;

// A loopback port the kernel gives at the moment; 0 when it gives none.
std::uint16_t free_port() {
  const qor::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

std::optional<ino_t> inode_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_ino;
}

// A store of `count` items, the way the program writes them.
void write_store(const std::filesystem::path& store, std::size_t count) {
  std::string list = "[";
  for (std::size_t id = 1; id <= count; ++id) {
    if (id > 1) list += ',';
    list += R"({"id":)" + std::to_string(id) + R"(,"name":"item )" + std::to_string(id) +
            R"(","done":false,"kind":"Note","tint":"Blue"})";
  }
  list += ']';
  std::filesystem::create_directories(store.parent_path());
  // Synced, as a store written long before the start is on disk: the first save's sync would
  // otherwise write this one's blocks too.
  const std::string text = "app.items=" + list + "\n";
  const qor::UniqueFd file(::open(store.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!qor::write_all(file.get(), text) || ::fsync(file.get()) != 0) {
    throw std::runtime_error("could not write the store " + store.native());
  }
}

// qor-loom on folders of its own, with a session bus of its own, ended by SIGKILL.
class Loom {
 public:
  explicit Loom(std::size_t items) {
    home_.use_as_app_dirs();
    if (items > 1) write_store(store(), items);
    const std::uint16_t port = free_port();
    env_.set("QORSCRIPT_PORT", std::to_string(port)).set("QORSCRIPT_TOKEN", kToken);
    for (const char* unset : {"QOR_LOG", "QOR_WINDOW", "QOR_SCRIPT", "QOR_RECORD",
                              "QOR_LOG_ACTIONS", "QOR_APP_ID", "QOR_LOCALE", "QOR_THEME"}) {
      env_.unset(unset);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = QOR_LOOM_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &files, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    const auto deadline = Clock::now() + 60s;
    while (pid_ > 0 && !client_ && Clock::now() < deadline) {
      try {
        client_ = std::make_unique<qor_testing::ScriptClient>(port);
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(50ms);
      }
    }
  }
  ~Loom() { kill(); }
  Loom(const Loom&) = delete;
  Loom& operator=(const Loom&) = delete;

  bool step(std::string_view json) {
    if (!client_) return false;
    const std::optional<std::string> reply = client_->request(kToken, json, 60s);
    return reply && reply->find(R"("ok":true)") != std::string::npos;
  }
  std::filesystem::path store() const {
    return home_.path() / "prefs" / "dev.qor.loom.Starter.store";
  }
  // Ends the program with SIGKILL, at once.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  qor_testing::PrivateBus bus_;
  qor_testing::TempDir home_;
  qor_testing::ScopedEnv env_;
  pid_t pid_ = -1;
  std::unique_ptr<qor_testing::ScriptClient> client_;
};

// Reads the store into memory of its own, which the kernel has read the store into once before
// the first add is timed: on a virtual machine the first copy into memory costs a fault a page,
// which for a store of 100,000 items would add tens of milliseconds to the first save timed.
class StoreReader {
 public:
  explicit StoreReader(std::filesystem::path store) : store_(std::move(store)) {
    struct stat status {};
    const auto size = ::stat(store_.c_str(), &status) == 0 ? status.st_size : 0;
    bytes_.resize(2 * static_cast<std::size_t>(size) + (1 << 20));
    (void)read();
  }

  const std::filesystem::path& path() const { return store_; }

  // Whether the store's items line holds the item `id`.
  bool holds_item(std::size_t id) {
    const std::string item = R"({"id":)" + std::to_string(id) + R"(,"name":"")";
    return read().find(item) != std::string_view::npos;
  }

 private:
  std::string_view read() {
    const qor::UniqueFd file(::open(store_.c_str(), O_RDONLY | O_CLOEXEC));
    std::size_t length = 0;
    for (;;) {
      if (length == bytes_.size()) bytes_.resize(2 * bytes_.size());
      const ssize_t count = ::read(file.get(), bytes_.data() + length, bytes_.size() - length);
      if (count <= 0) break;
      length += static_cast<std::size_t>(count);
    }
    return {bytes_.data(), length};
  }

  std::filesystem::path store_;
  std::string bytes_;
};

// Adds an item over automation and answers how long the store `reader` reads took to hold it, in
// milliseconds; none when the add was refused or never reached the store within a minute.
std::optional<double> timed_add(Loom& loom, StoreReader& reader, std::size_t id) {
  std::optional<ino_t> before = inode_of(reader.path());
  const Clock::time_point start = Clock::now();
  if (!loom.step(R"({"op":"menu","key":"cmd_add"})")) return std::nullopt;
  const Clock::time_point deadline = start + 60s;
  while (Clock::now() < deadline) {
    const std::optional<ino_t> now = inode_of(reader.path());
    if (now && now != before) {
      if (reader.holds_item(id)) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      // A save begun before the add: the next one holds it.
      before = now;
    }
    std::this_thread::sleep_for(200us);
  }
  return std::nullopt;
}

bool show_items(Loom& loom) {
  return loom.step(R"({"op":"wait_for","id":"nav","timeout_secs":60})") &&
         loom.step(R"({"op":"navigate","route":"items"})");
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void loom_save(benchmark::State& state) {
  const auto items = static_cast<std::size_t>(state.range(0));
  Loom loom(items);
  if (!show_items(loom)) {
    state.SkipWithError("qor-loom did not come up (is DISPLAY set?)");
    return;
  }
  StoreReader reader(loom.store());
  // The first start writes its default item with the first save.
  std::size_t next_id = std::max<std::size_t>(items, 1) + 1;
  std::vector<double> times;
  for (auto _ : state) {
    const std::optional<double> ms = timed_add(loom, reader, next_id);
    if (!ms) {
      state.SkipWithError("the add was refused, or the store never came to hold it");
      return;
    }
    state.SetIterationTime(*ms / 1000);
    times.push_back(*ms);
    ++next_id;
    // Apart from the next add, so that each save is timed from a still program.
    state.PauseTiming();
    std::this_thread::sleep_for(100ms);
    state.ResumeTiming();
  }
  state.counters["save_ms"] = median(times);
  state.counters["save_max_ms"] = *std::max_element(times.begin(), times.end());
  state.counters["over_bound"] = static_cast<double>(
      std::count_if(times.begin(), times.end(), [](double ms) { return ms > kBoundMs; }));
}

// The first add after a start beside the later ones: each iteration starts qor-loom on a store of
// `items` items, waits `settle` milliseconds once the list is shown, then times one add and five
// more, 100 ms apart. Counters: first_ms and later_ms (medians over the starts), with their
// maxima. The iteration's time is that of its first save.
void loom_first_save(benchmark::State& state) {
  const auto items = static_cast<std::size_t>(state.range(0));
  const auto settle = std::chrono::milliseconds(state.range(1));
  constexpr int kLaterAdds = 5;
  std::vector<double> first;
  std::vector<double> later;
  for (auto _ : state) {
    Loom loom(items);
    if (!show_items(loom)) {
      state.SkipWithError("qor-loom did not come up (is DISPLAY set?)");
      return;
    }
    std::this_thread::sleep_for(settle);
    StoreReader reader(loom.store());
    std::size_t next_id = items + 1;
    for (int add = 0; add <= kLaterAdds; ++add) {
      const std::optional<double> ms = timed_add(loom, reader, next_id++);
      if (!ms) {
        state.SkipWithError("the add was refused, or the store never came to hold it");
        return;
      }
      if (add == 0) {
        state.SetIterationTime(*ms / 1000);
        first.push_back(*ms);
      } else {
        later.push_back(*ms);
      }
      std::this_thread::sleep_for(100ms);
    }
  }
  state.counters["first_ms"] = median(first);
  state.counters["first_max_ms"] = *std::max_element(first.begin(), first.end());
  state.counters["later_ms"] = median(later);
  state.counters["later_max_ms"] = *std::max_element(later.begin(), later.end());
}

// What a kill right after the first add after a start keeps: each iteration starts qor-loom on a
// store of `items` items, waits `settle` milliseconds once the list is shown, adds an item and
// SIGKILLs the program 50 to 300 ms after the add (spread evenly over the iterations), then reads
// the store. An add killed before its save's rename is lost by design; the counter lost says how
// many were, and kept_from_ms the shortest delay from which every add was kept (-1: none). The
// iteration's time is the delay.
void loom_first_add_killed(benchmark::State& state) {
  const auto items = static_cast<std::size_t>(state.range(0));
  const auto settle = std::chrono::milliseconds(state.range(1));
  const auto iterations = static_cast<double>(state.max_iterations);
  std::vector<std::pair<double, bool>> outcomes;  // the delay, and whether the add was kept
  for (auto _ : state) {
    Loom loom(items);
    if (!show_items(loom)) {
      state.SkipWithError("qor-loom did not come up (is DISPLAY set?)");
      return;
    }
    std::this_thread::sleep_for(settle);
    const double delay_ms =
        50 + 250 * static_cast<double>(outcomes.size()) / std::max(1.0, iterations - 1);
    const Clock::time_point start = Clock::now();
    if (!loom.step(R"({"op":"menu","key":"cmd_add"})")) {
      state.SkipWithError("the add was refused");
      return;
    }
    std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(delay_ms));
    loom.kill();
    StoreReader reader(loom.store());
    outcomes.emplace_back(delay_ms, reader.holds_item(items + 1));
    state.SetIterationTime(delay_ms / 1000);
  }
  std::sort(outcomes.begin(), outcomes.end());
  double kept_from = -1;  // even the longest delay lost the add
  for (auto outcome = outcomes.rbegin(); outcome != outcomes.rend() && outcome->second; ++outcome) {
    kept_from = outcome->first;
  }
  state.counters["lost"] = static_cast<double>(
      std::count_if(outcomes.begin(), outcomes.end(), [](const auto& o) { return !o.second; }));
  state.counters["kept_from_ms"] = kept_from;
}

BENCHMARK(loom_save)
    ->Arg(1)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(loom_first_save)
    ->Args({100'000, 3'000})
    ->Args({100'000, 8'000})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(loom_first_add_killed)
    ->Args({100'000, 3'000})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
