// How long after a change Qor Loom's store holds it: the real qor-loom started as a process with
// automation on, on a store of 1 (the first start's default item), 10,000 and 30,000 items; each
// iteration adds an item over the automation socket and is timed from the request to the moment
// the store at its path (a new file, renamed into place after its fsync) holds the new item. The
// store is watched by its inode, then read; no clock of the program is trusted.
//
// Counters, in milliseconds: save_ms (median), save_max_ms, and over_bound, the adds whose save
// took longer than the 100 ms the README gives for a store of up to about 30,000 items on a disk
// at rest. On a busy disk the fsync alone may take longer; the benchmark says by how much. It needs
// a display (DISPLAY) for the window.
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
#include <string>
#include <string_view>
#include <thread>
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

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  std::ofstream(store, std::ios::trunc) << "app.items=" << list << "\n";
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
  ~Loom() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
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

 private:
  qor_testing::PrivateBus bus_;
  qor_testing::TempDir home_;
  qor_testing::ScopedEnv env_;
  pid_t pid_ = -1;
  std::unique_ptr<qor_testing::ScriptClient> client_;
};

// Whether the store's items line holds the item `id`.
bool holds_item(const std::filesystem::path& store, std::size_t id) {
  return read_file(store).find(R"({"id":)" + std::to_string(id) + R"(,"name":"")") !=
         std::string::npos;
}

void loom_save(benchmark::State& state) {
  const auto items = static_cast<std::size_t>(state.range(0));
  Loom loom(items);
  if (!loom.step(R"({"op":"wait_for","id":"nav","timeout_secs":60})") ||
      !loom.step(R"({"op":"navigate","route":"items"})")) {
    state.SkipWithError("qor-loom did not come up (is DISPLAY set?)");
    return;
  }
  const std::filesystem::path store = loom.store();
  // The first start writes its default item with the first save.
  std::size_t next_id = std::max<std::size_t>(items, 1) + 1;
  std::vector<double> times;
  for (auto _ : state) {
    std::optional<ino_t> before = inode_of(store);
    const Clock::time_point start = Clock::now();
    if (!loom.step(R"({"op":"menu","key":"cmd_add"})")) {
      state.SkipWithError("the add was refused");
      return;
    }
    const Clock::time_point deadline = start + 60s;
    bool saved = false;
    while (!saved && Clock::now() < deadline) {
      const std::optional<ino_t> now = inode_of(store);
      if (now && now != before) {
        saved = holds_item(store, next_id);
        // A save begun before the add: the next one holds it.
        before = now;
      }
      if (!saved) std::this_thread::sleep_for(200us);
    }
    if (!saved) {
      state.SkipWithError("the store never came to hold the new item");
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    times.push_back(ms);
    ++next_id;
    // Apart from the next add, so that each save is timed from a still program.
    state.PauseTiming();
    std::this_thread::sleep_for(100ms);
    state.ResumeTiming();
  }
  std::sort(times.begin(), times.end());
  state.counters["save_ms"] = times[times.size() / 2];
  state.counters["save_max_ms"] = times.back();
  state.counters["over_bound"] = static_cast<double>(
      std::count_if(times.begin(), times.end(), [](double ms) { return ms > kBoundMs; }));
}

BENCHMARK(loom_save)
    ->Arg(1)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
