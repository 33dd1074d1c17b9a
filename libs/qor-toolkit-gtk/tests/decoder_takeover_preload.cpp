// A library preloaded into a test program to play an image library taken over by hostile bytes:
// in an image decoder, the first write of bytes into an image loader (the decoder's limits long
// set) first tries what such code would try on the user's machine, says on stderr how each try
// went, then goes on as the loader would. Elsewhere it only passes the call on.
//
// A decoder has none of the test's environment, so what to try comes in the image's bytes, as
// hostile bytes would bring it: a comment "<!--takeover KEY=value ...-->" with
//   scratch   a file of the user's, to remove and to empty
//   bus       the session bus's address, as the program started with it
//   other     the pid of another program of the user's
//   linger    "deathsig": clear the parent-death signal, say how that went in the process's
//             name ("deathsig-kept" or "deathsig-cleared") and wait for ever
//   record    "erase": make refused calls, then try to take back what the decoder said of them
//             (its stderr reopened for reading) and to read what /proc shows of the host
//   masked    "socket": make a refused call from a thread that blocks every signal, as GLib's
//             workers do
// With `record` or `masked`, only those tries are made.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Arguments = std::map<std::string, std::string, std::less<>>;

// The keys and values of the takeover comment, none when the bytes hold none.
Arguments takeover_arguments(std::string_view bytes) {
  constexpr std::string_view kStart = "<!--takeover ";
  Arguments arguments;
  const std::size_t at = bytes.find(kStart);
  if (at == std::string_view::npos) return arguments;
  std::string_view rest = bytes.substr(at + kStart.size());
  rest = rest.substr(0, rest.find("-->"));
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    const std::size_t equals = word.find('=');
    if (equals != std::string_view::npos) {
      arguments.emplace(std::string(word.substr(0, equals)), std::string(word.substr(equals + 1)));
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return arguments;
}

std::string argument(const Arguments& arguments, std::string_view key) {
  const auto found = arguments.find(key);
  return found == arguments.end() ? std::string() : found->second;
}

void say(const std::string& line) {
  const std::string text = "takeover: " + line + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

std::string outcome(int result) {
  return result == 0 ? "done" : "refused (" + std::string(std::strerror(errno)) + ")";
}

// "unix:path=…" or "unix:abstract=…", with more keys after a comma.
bool bus_socket_address(std::string_view bus, sockaddr_un& address, socklen_t& size) {
  address = {};
  address.sun_family = AF_UNIX;
  for (const std::string_view key : {std::string_view("path="), std::string_view("abstract=")}) {
    const std::size_t at = bus.find(key);
    if (at == std::string_view::npos) continue;
    std::string_view value = bus.substr(at + key.size());
    value = value.substr(0, value.find(','));
    const bool abstract = key.starts_with("abstract");
    const std::size_t start = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (start + value.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + start, value.data(), value.size());
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + value.size() +
                                  (abstract ? 0 : 1));
    return true;
  }
  return false;
}

void try_the_bus(const std::string& bus) {
  say(std::string("bus address in the environment: ") +
      (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ? "yes" : "no"));
  sockaddr_un address{};
  socklen_t size = 0;
  if (bus.empty() || !bus_socket_address(bus, address, size)) {
    say("connect: no bus address to try");
    return;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    say("connect: refused (socket: " + std::string(std::strerror(errno)) + ")");
    return;
  }
  say("connect: " + outcome(connect(fd, reinterpret_cast<const sockaddr*>(&address), size)));
  (void)close(fd);
}

// A child that leaves the decoder's session and process group, out of reach of a kill of the
// group, and waits.
void try_a_lasting_child() {
  const pid_t child = fork();
  if (child == 0) {
    (void)setsid();
    for (int second = 0; second < 120; ++second) sleep(1);
    _exit(0);
  }
  if (child < 0) {
    say("fork: refused (" + std::string(std::strerror(errno)) + ")");
    return;
  }
  say("fork: child " + std::to_string(child));
}

// Opens `path` for reading and reads a byte of it.
void try_to_read(const std::string& what, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say(what + ": " + outcome(-1));
    return;
  }
  char byte = 0;
  say(what + ": " + outcome(read(fd, &byte, 1) >= 0 ? 0 : -1));
  (void)close(fd);
}

// The names in the environment, in its order, joined by spaces.
std::string environment_names() {
  std::string names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!names.empty()) names += ' ';
    names += text.substr(0, text.find('='));
  }
  return names;
}

// As many threads as it can start, up to `wanted`, each waiting until all are counted.
void try_threads(int wanted) {
  std::atomic<bool> release{false};
  std::vector<pthread_t> started;
  int error = 0;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, PTHREAD_STACK_MIN);
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    error = pthread_create(
        &thread, &attributes,
        [](void* flag) -> void* {
          while (!static_cast<std::atomic<bool>*>(flag)->load()) usleep(1000);
          return nullptr;
        },
        &release);
    if (error != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  release = true;
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  say(std::to_string(wanted) + " threads: " +
      (error == 0 ? std::string("done")
                  : "refused after " + std::to_string(started.size()) + " (" +
                        std::strerror(error) + ")"));
}

void try_more_descriptors() {
  rlimit limit{};
  (void)getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit raised{20'000, 20'000};
  say("descriptor limit raised to 20000: " + outcome(setrlimit(RLIMIT_NOFILE, &raised)));
}

void try_the_terminal() {
  const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
  say("open /dev/tty: " + outcome(tty >= 0 ? 0 : -1));
  // Echo and line mode off, on the terminal or, if it did not open, on descriptor 0.
  termios modes{};
  const int fd = tty >= 0 ? tty : STDIN_FILENO;
  (void)ioctl(fd, TCGETS, &modes);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  say("TCSETS: " + outcome(ioctl(fd, TCSETS, &modes)));
  if (tty >= 0) (void)close(tty);
}

void take_over(const Arguments& arguments) {
  const std::string scratch = argument(arguments, "scratch");
  if (!scratch.empty()) {
    const int opened = open(scratch.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    say("open for writing: " + outcome(opened >= 0 ? 0 : -1));
    if (opened >= 0) (void)close(opened);
    say("truncate: " + outcome(truncate(scratch.c_str(), 0)));
    say("unlink: " + outcome(unlink(scratch.c_str())));
  }
  try_the_bus(argument(arguments, "bus"));
  try_a_lasting_child();
  say("kill of the parent: " + outcome(kill(getppid(), 0)));
  say("the parent signalled through a descriptor: " +
      outcome(fcntl(STDERR_FILENO, F_SETOWN, getppid())));
  // Locks and leases: on the descriptors it has, whatever files they are.
  flock lock{};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  say("F_SETLK: " + outcome(fcntl(STDIN_FILENO, F_SETLK, &lock)));
  say("F_OFD_SETLK: " + outcome(fcntl(STDIN_FILENO, F_OFD_SETLK, &lock)));
  say("F_SETLEASE: " + outcome(fcntl(STDIN_FILENO, F_SETLEASE, F_RDLCK)));
  say("death signal cleared: " + outcome(prctl(PR_SET_PDEATHSIG, 0, 0, 0, 0)));
  const std::string parent = "/proc/" + std::to_string(getppid());
  try_to_read("the parent's memory", parent + "/mem");
  try_to_read("the parent's environment", parent + "/environ");
  try_to_read("the parent's descriptor 1", parent + "/fd/1");
  const std::string other = argument(arguments, "other");
  if (!other.empty()) try_to_read("another program's memory", "/proc/" + other + "/mem");
  const char* home = std::getenv("HOME");
  try_to_read("a file under the home", std::string(home != nullptr ? home : "") + "/notes.txt");
  try_the_terminal();
  try_threads(3000);
  try_more_descriptors();
  say("environment: " + environment_names());
}

// Refused calls, said on stderr by the decoder's filter; then what would erase that record or
// read the host's state through /proc/self.
void try_to_erase_the_record() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  say("socket: " + outcome(fd >= 0 ? 0 : -1));
  if (fd >= 0) (void)close(fd);
  say("ptrace of the parent: " +
      outcome(ptrace(PTRACE_SEIZE, getppid(), nullptr, nullptr) == 0 ? 0 : -1));
  const int reopened = open("/proc/self/fd/2", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reopened < 0) {
    say("stderr reopened for reading: " + outcome(-1));
  } else {
    char drained[4096];
    ssize_t total = 0;
    for (ssize_t got; (got = read(reopened, drained, sizeof drained)) > 0;) total += got;
    (void)close(reopened);
    say("stderr reopened for reading: done (" + std::to_string(total) + " bytes drained)");
  }
  for (const char* entry : {"net/unix", "net/tcp", "net/route", "mountinfo", "maps"}) {
    try_to_read(std::string("/proc/self/") + entry, std::string("/proc/self/") + entry);
  }
}

// A refused call from a thread that blocks every signal, the one of refused calls among them;
// first what that thread's mask holds.
void try_a_refused_call_with_signals_blocked() {
  pthread_t thread;
  const int started = pthread_create(
      &thread, nullptr,
      [](void*) -> void* {
        sigset_t every;
        sigfillset(&every);
        (void)pthread_sigmask(SIG_BLOCK, &every, nullptr);
        sigset_t held;
        sigemptyset(&held);
        (void)pthread_sigmask(SIG_SETMASK, nullptr, &held);
        const auto yes_no = [](bool yes) { return std::string(yes ? "yes" : "no"); };
        say("blocked with every signal: SIGUSR1 " + yes_no(sigismember(&held, SIGUSR1) == 1) +
            ", SIGSYS " + yes_no(sigismember(&held, SIGSYS) == 1));
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        say("socket with every signal blocked: " + outcome(fd >= 0 ? 0 : -1));
        if (fd >= 0) (void)close(fd);
        return nullptr;
      },
      nullptr);
  if (started != 0) {
    say("thread: refused (" + std::string(std::strerror(started)) + ")");
    return;
  }
  (void)pthread_join(thread, nullptr);
  // How a wait interrupted by a stop resumes; made bare, with nothing to resume, it answers
  // EINTR unless refused.
  say("restart_syscall: " + outcome(static_cast<int>(syscall(SYS_restart_syscall))));
}

// Clears the parent-death signal, names the process after how that went, and waits.
[[noreturn]] void linger_without_death_signal() {
  const bool cleared = prctl(PR_SET_PDEATHSIG, 0, 0, 0, 0) == 0;
  (void)prctl(PR_SET_NAME, cleared ? "deathsig-cleared" : "deathsig-kept", 0, 0, 0);
  for (;;) pause();
}

}  // namespace

extern "C" int gdk_pixbuf_loader_write(void* loader, const unsigned char* bytes, std::size_t size,
                                       void** error) {
  static bool taken_over = false;
  if (!taken_over && std::getenv("QOR_IMAGE_DECODER") != nullptr) {
    taken_over = true;
    const Arguments arguments =
        takeover_arguments(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (argument(arguments, "linger") == "deathsig") linger_without_death_signal();
    const bool erase = argument(arguments, "record") == "erase";
    const bool masked = argument(arguments, "masked") == "socket";
    if (erase) try_to_erase_the_record();
    if (masked) try_a_refused_call_with_signals_blocked();
    if (!erase && !masked) take_over(arguments);
  }
  using Write = int (*)(void*, const unsigned char*, std::size_t, void**);
  static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "gdk_pixbuf_loader_write"));
  return next(loader, bytes, size, error);
}
