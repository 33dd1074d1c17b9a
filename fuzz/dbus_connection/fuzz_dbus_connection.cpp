// Arbitrary bytes from the bus into a live connection: the reader thread frames, routes and
// answers them (calls to an exported object, signals to a handler, replies to a waiting call)
// until the stream ends.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "dbus/connection_impl.hpp"
#include "qor/process.hpp"

namespace {

using namespace qor_platform_linux;

qor::UniqueFd duplicate(int fd) { return qor::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// The threads of this process, as the kernel lists them: a thread leaves the list only once it
// has fully ended, after everything it freed on its way out.
std::size_t thread_count() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

void wire_up(const DbusConnection& connection) {
  (void)connection.export_object(
      "/o", qor::share_fn<ObjectReply(const IncomingCall&)>([](const IncomingCall& call) {
        if (call.member == "Fail") return ObjectReply(unknown_method_error(call));
        return ObjectReply(call.args);
      }));
  connection.add_match_handler(MatchRule{},
                               qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                   [](const DbusConnection& c, const DbusMessage& message) {
                                     (void)c.emit_signal("/o", "org.x", "Echo", message.body);
                                   }));
}

}  // namespace

namespace {

// The bus side writes the input and reads what the client sends back, so neither stalls; it
// ends once the client has closed its side.
void play_bus(int bus, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  std::uint8_t sink[65536];
  if (size == 0) ::shutdown(bus, SHUT_WR);
  while (true) {
    short events = POLLIN | (done < size ? POLLOUT : 0);
    pollfd entry{bus, events, 0};
    if (::poll(&entry, 1, -1) < 0) break;
    if (entry.revents & POLLOUT) {
      ssize_t sent = ::send(bus, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) done += static_cast<std::size_t>(sent);
      if (sent < 0 && errno != EAGAIN) done = size;
      if (done == size) ::shutdown(bus, SHUT_WR);
    }
    if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
      if (::recv(bus, sink, sizeof sink, MSG_DONTWAIT) == 0) break;
    }
  }
}

// One thread plays the bus for every input: starting and ending a thread per input (with the
// sanitizer's bookkeeping) cost more than the input itself.
class BusPlayer {
 public:
  BusPlayer() { std::thread([this] { serve(); }).detach(); }

  void start(int bus, const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    job_ = Job{bus, data, size};
    changed_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !job_; });
  }

 private:
  struct Job {
    int bus;
    const std::uint8_t* data;
    std::size_t size;
  };

  [[noreturn]] void serve() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return job_.has_value(); });
        job = *job_;
      }
      play_bus(job.bus, job.data, job.size);
      std::lock_guard lock(mutex_);
      job_.reset();
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> job_;
};

BusPlayer& bus_player() {
  static BusPlayer* player = new BusPlayer();  // lives as long as the process
  return *player;
}

void run_input(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  qor::UniqueFd bus(fds[1]);
  qor::UniqueFd client(fds[0]);
  qor::UniqueFd reader = duplicate(client.get());
  qor::UniqueFd shutdown = duplicate(client.get());
  auto started =
      detail::start_connection(std::move(reader), std::move(client), std::move(shutdown), ":1.1");
  if (!started.ok()) return;
  DbusConnection connection = std::move(started).value();
  wire_up(connection);
  bus_player().start(bus.get(), data, size);
  // A call whose reply may be among the bytes (its serial is 2, the first the counter gives).
  (void)connection.call_blocking("org.x", "/p", "org.x", "Ask", {},
                                 std::chrono::milliseconds(200));
  bus_player().wait();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::ignore_sigpipe();
  (void)bus_player();  // started before the count, which it then belongs to
  const std::size_t threads_before = thread_count();
  run_input(data, size);
  // The connection's reader thread is detached and ends by itself once the connection is gone:
  // wait for it, so that the leak check after this input does not see its buffers in flight.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (thread_count() > threads_before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}
