// dbus-monitor and command lines as independent peers of the test bus.
#include "qor_testing/bus_monitor.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process_impl.hpp"

extern char** environ;

namespace qor_testing {

std::pair<std::string, int> run_command(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"popen failed", -1};
  std::array<char, 4096> buffer{};
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), got);
  }
  int status = ::pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

BusMonitor::BusMonitor(std::vector<std::string> rules) {
  static std::atomic<int> counter{0};
  out_ = std::filesystem::temp_directory_path() /
         ("qor-monitor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {"dbus-monitor", "--session"};
  args.insert(args.end(), rules.begin(), rules.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "dbus-monitor", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("dbus-monitor does not start");
  // The monitor reports its own NameAcquired once the bus has made it a monitor.
  wait_for([](const std::string& text) { return text.find("NameLost") != std::string::npos; });
}

BusMonitor::~BusMonitor() {
  detail::end_child(pid_);
  std::error_code ignored;
  std::filesystem::remove(out_, ignored);
}

std::string BusMonitor::text() const {
  std::ifstream in(out_);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string BusMonitor::wait_for(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string current = text();
  while (!done(current) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    current = text();
  }
  return current;
}

}  // namespace qor_testing
