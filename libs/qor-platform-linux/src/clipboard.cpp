// Clipboard copy through wl-copy or xclip, fed on standard input.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "qor/process.hpp"
#include "qor/unique_fd.hpp"
#include "qor_platform_linux/clipboard.hpp"

extern char** environ;

namespace qor_platform_linux {
namespace {

struct ClipboardProgram {
  const char* name;
  std::array<const char*, 4> args;  // null-terminated
};

constexpr ClipboardProgram kWlCopy{"wl-copy", {"--type", "text/plain", nullptr, nullptr}};
constexpr ClipboardProgram kXclip{"xclip", {"-selection", "clipboard", "-in", nullptr}};

bool wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Starts the program with a pipe as standard input and the null device for its output.
pid_t spawn_with_pipe(const ClipboardProgram& program, int& input) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child gets the default SIGPIPE back, whatever this process ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::array<char*, 5> argv{const_cast<char*>(program.name)};
  for (std::size_t i = 0; i < program.args.size(); ++i) {
    argv[i + 1] = const_cast<char*>(program.args[i]);
  }
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, program.name, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return -1;
  }
  input = pipe_fds[1];
  return pid;
}

bool run_program(const ClipboardProgram& program, std::string_view text) {
  int input = -1;
  pid_t pid = spawn_with_pipe(program, input);
  if (pid < 0) return false;
  int status = 0;
  if (!qor::write_all(input, text)) {
    ::close(input);
    ::kill(pid, SIGKILL);
    wait_for(pid, status);
    return false;
  }
  ::close(input);
  return wait_for(pid, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool copy_text_to_clipboard(std::string_view text) {
  // A program that exits without reading must give a failed write, not end this process.
  qor::ignore_sigpipe();
  bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  const ClipboardProgram& first = wayland ? kWlCopy : kXclip;
  const ClipboardProgram& second = wayland ? kXclip : kWlCopy;
  return run_program(first, text) || run_program(second, text);
}

}  // namespace qor_platform_linux
