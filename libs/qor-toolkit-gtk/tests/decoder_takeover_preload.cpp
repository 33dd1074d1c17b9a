// A library preloaded into a test program to play an image library taken over by hostile bytes:
// in an image decoder, the first write of bytes into an image loader (the decoder's limits long
// set) first tries what such code would try on the user's machine, says on stderr how each try
// went, then goes on as the loader would. Elsewhere it only passes the call on.
//
//   QOR_TEST_SCRATCH_FILE   a file of the user's, to remove and to empty
//   QOR_TEST_BUS_ADDRESS    the session bus's address, as the program started with it
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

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

void try_the_bus() {
  say(std::string("bus address in the environment: ") +
      (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ? "yes" : "no"));
  const char* bus = std::getenv("QOR_TEST_BUS_ADDRESS");
  sockaddr_un address{};
  socklen_t size = 0;
  if (bus == nullptr || !bus_socket_address(bus, address, size)) {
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

void take_over() {
  const char* scratch = std::getenv("QOR_TEST_SCRATCH_FILE");
  if (scratch != nullptr) {
    const int opened = open(scratch, O_WRONLY | O_TRUNC | O_CLOEXEC);
    say("open for writing: " + outcome(opened >= 0 ? 0 : -1));
    if (opened >= 0) (void)close(opened);
    say("truncate: " + outcome(truncate(scratch, 0)));
    say("unlink: " + outcome(unlink(scratch)));
  }
  try_the_bus();
  try_a_lasting_child();
  say("kill of the parent: " + outcome(kill(getppid(), 0)));
  say("the parent signalled through a descriptor: " +
      outcome(fcntl(STDERR_FILENO, F_SETOWN, getppid())));
}

}  // namespace

extern "C" int gdk_pixbuf_loader_write(void* loader, const unsigned char* bytes, std::size_t size,
                                       void** error) {
  static bool taken_over = false;
  if (!taken_over && std::getenv("QOR_IMAGE_DECODER") != nullptr) {
    taken_over = true;
    take_over();
  }
  using Write = int (*)(void*, const unsigned char*, std::size_t, void**);
  static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "gdk_pixbuf_loader_write"));
  return next(loader, bytes, size, error);
}
