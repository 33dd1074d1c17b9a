#pragma once

// Spawning the helper daemons of test fixtures (dbus-daemon, Xvfb) and reading the one line
// each reports on a pipe once it is ready.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qor_testing::detail {

struct ReadyChild {
  pid_t pid = -1;
  std::string line;  // the first line the child wrote to its report descriptor, without "\n"
};

// Spawns `argv` (looked up on PATH) with SIGPIPE back at its default and the write end of a
// pipe as descriptor `report_fd`; every "{fd}" in the arguments becomes that number. Waits up to
// `timeout` for one line on the pipe. On failure the child is ended and std::runtime_error
// thrown.
ReadyChild spawn_and_wait_for_line(std::vector<std::string> argv, int report_fd,
                                   std::chrono::milliseconds timeout);

// Sends SIGTERM to exactly `pid` and reaps it; after two seconds, SIGKILL.
void end_child(pid_t pid) noexcept;

}  // namespace qor_testing::detail
