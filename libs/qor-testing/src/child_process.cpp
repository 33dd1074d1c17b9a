// Helper daemons of test fixtures: spawned with posix_spawn, ended by their own pid.
#include "child_process_impl.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

// Starts a helper program, waits until it reports readiness with one line on a pipe, and later
// ends it. The caller gets the pid along with the line and then owns the child, which it must pass
// to end_child to have it stopped and reaped. When the line does not come, the child is ended here
// before the exception leaves.
extern char** environ;

namespace qor_testing::detail {
namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Closes whichever ends are still open on every way out, exceptions included; -1 marks an end that
// is not held.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

// The search resumes behind the inserted text, so a replacement containing `from` is not replaced
// again. `from` must not be empty, as it would match at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

ReadyChild spawn_and_wait_for_line(std::vector<std::string> argv, int report_fd,
                                   std::chrono::milliseconds timeout) {
  const std::string program = argv.at(0);
  Pipe pipe;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  pipe.read_end = ends[0];
  pipe.write_end = ends[1];

  SpawnSetup setup;
  // dup2 onto another number clears close-on-exec for the child's copy only.
  posix_spawn_file_actions_adddup2(&setup.actions, pipe.write_end, report_fd);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Ignored signals and the signal mask are inherited across exec, so both are set explicitly
  // instead of depending on the test program's state.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &no_mask);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  for (std::string& arg : argv) replace_all(arg, "{fd}", std::to_string(report_fd));
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                     args.data(), environ);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  ::close(pipe.write_end);
  // With the parent's copy closed, a child that dies early causes end of stream at once instead of
  // a wait for the whole time-out. The -1 keeps the destructor from closing the number twice.
  pipe.write_end = -1;

  ReadyChild child{pid, {}};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t newline = child.line.find('\n');
    if (newline != std::string::npos) {
      // Anything after the newline is dropped, and the read end closes on return, so a child that
      // writes to the pipe later gets SIGPIPE.
      child.line.resize(newline);
      return child;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{pipe.read_end, POLLIN, 0};
    // Time left is cut to whole milliseconds: 0.4 ms becomes 0, which counts as timed out and
    // skips the poll.
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char buffer[256];
    const ssize_t got = ready > 0 ? ::read(pipe.read_end, buffer, sizeof buffer) : 0;
    if (got < 0 && errno == EINTR) continue;
    // Time-out, end of stream before a newline and a failed poll or read all end up here.
    if (got <= 0) {
      end_child(pid);
      throw std::runtime_error(program + " did not report that it is ready");
    }
    child.line.append(buffer, static_cast<std::size_t>(got));
  }
}

void end_child(pid_t pid) noexcept {
  // kill() takes 0 and negative numbers as process groups or all processes, so a pid that was
  // never set must not reach it.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    // An error other than EINTR, such as ECHILD for a child already reaped, means there is nothing
    // left to wait for.
    if (done == pid || (done < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace qor_testing::detail
