#pragma once

// Independent peers on the test's session bus: a dbus-monitor whose output a test reads, and
// command lines (gdbus, dbus-send) run to completion.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qor_testing {

// Runs `command` through the shell; its standard output and error, then its exit status.
std::pair<std::string, int> run_command(const std::string& command);

// dbus-monitor on DBUS_SESSION_BUS_ADDRESS with the given match rules. Its output comes through a
// pipe: the monitor flushes once per message, and a pipe takes each such write (up to 4 KiB) whole,
// so a test never sees half a message (a file read can stop inside a write that crosses a page).
// The monitor is ready once the bus has its rules (start waits for that); destruction ends exactly
// that process.
class BusMonitor {
 public:
  explicit BusMonitor(std::vector<std::string> rules);
  ~BusMonitor();
  BusMonitor(const BusMonitor&) = delete;
  BusMonitor& operator=(const BusMonitor&) = delete;

  std::string text() const;
  // Waits up to `limit` for the output to satisfy `done`; the output then.
  std::string wait_for(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  int read_end_ = -1;
  mutable std::string seen_;  // everything read from the pipe so far
  pid_t pid_ = -1;
};

}  // namespace qor_testing
