// dbus-monitor and command lines as independent peers of the test bus.
#include "qor_testing/bus_monitor.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "child_process_impl.hpp"

// Runs outside programs and collects what they print. A command line runs to its end and yields
// its output and exit code, whereas dbus-monitor stays alive as a child whose standard output
// comes through a non-blocking pipe. Nothing reads that pipe in the background: text() drains it
// into one growing buffer when asked, and wait_for calls text() again and again until a condition
// holds or time runs out.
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
  // A command ended by a signal has no exit code and gives -1; one that ends with "exit 3" gives
  // 3.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

BusMonitor::BusMonitor(std::vector<std::string> rules) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("no pipe for dbus-monitor");
  read_end_ = ends[0];
  ::fcntl(read_end_, F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  std::vector<std::string> args = {"dbus-monitor", "--session"};
  args.insert(args.end(), rules.begin(), rules.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn call
  // is done.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "dbus-monitor", &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed as well, so that a read meets end of stream once the monitor
  // has exited.
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(read_end_);
    throw std::runtime_error("dbus-monitor does not start");
  }
  // The monitor reports its own NameAcquired once the bus has made it a monitor.
  wait_for([](const std::string& text) { return text.find("NameLost") != std::string::npos; });
}

BusMonitor::~BusMonitor() {
  detail::end_child(pid_);
  ::close(read_end_);
}

std::string BusMonitor::text() const {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(read_end_, buffer.data(), buffer.size());
    if (got > 0) {
      seen_.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return seen_;  // drained for now (EAGAIN) or the monitor ended
    }
  }
}

// Returns the text on time-out too, so the caller has to check it. The condition is tested at
// least once, even with a limit of zero.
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
