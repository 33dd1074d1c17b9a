/*
 * Binds a loopback port, accepts connections one after another and runs each to its end on the
 * same thread. ScriptListener::open() retries the bind until a deadline, serve() loops over
 * accept, and serve_connection() reads bytes into a ScriptSession whose replies leave through a
 * ConnectionWriter. BridgeSessionHost links the session to the main thread, the memory watch and
 * the writer. stop() may come from another thread and works through two atomics, stopping_ and
 * connection_fd_, and by shutting the sockets down, which wakes a blocked accept or read.
 */
#include "server/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <thread>

#include "bridge/bridge.hpp"
#include "memory_watch/memory_watch.hpp"
#include "qor/log.hpp"
#include "qor/text_forms.hpp"

namespace qor_script {

namespace {

constexpr std::string_view kServerLog = "qor_script";
constexpr int kListenBacklog = 128;
constexpr std::size_t kReadBufferBytes = 8192;
// A blocking send() that can place no byte for 15 seconds fails, and the writer reports that as a
// failed write.
constexpr timeval kSendTimeout{15, 0};
// Accept fails in a loop while the process is out of descriptors; a short pause keeps that
// from spinning a core.
constexpr std::chrono::milliseconds kAcceptBackoff{20};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string system_error_text(int error) { return std::strerror(error); }

// The peer's address without its port: what a guesser keeps from one connection to the next.
std::string address_text(const sockaddr_in& peer) {
  std::array<char, INET_ADDRSTRLEN> text{};
  if (::inet_ntop(AF_INET, &peer.sin_addr, text.data(), text.size()) == nullptr) return {};
  return text.data();
}

// A listening socket on 127.0.0.1:port, or the errno of the failure.
qor::UniqueFd try_listen(std::uint16_t port, int& error) {
  // Close-on-exec keeps a program started by this process from inheriting the socket and holding
  // the port.
  qor::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    error = errno;
    return {};
  }
  // Lets the bind succeed while old connections on this port are still in TIME_WAIT, as after a
  // quick restart.
  const int on = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback(port);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), kListenBacklog) != 0) {
    // Saved before the return, because closing the socket there may change errno.
    error = errno;
    return {};
  }
  return socket;
}

// "15s" for the shipped deadline; shorter test deadlines print as they are.
std::string seconds_text(std::chrono::milliseconds duration) {
  return qor::display_f64(static_cast<double>(duration.count()) / 1000.0) + "s";
}

// These errors can leave the waiting connection in the queue, so the next accept would fail again
// at once.
bool resource_exhausted(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void tune_connection(int fd) {
  // Failures only cost latency or the write time-out; the connection is served anyway.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
}

// Lives as long as one connection. write_line() may be called on two threads: the connection's
// own, which may wait for the peer, and the main thread, which may not. The stored thread id tells
// them apart.
class BridgeSessionHost final : public SessionHost {
 public:
  // Made on the connection's thread.
  explicit BridgeSessionHost(SharedConnectionWriter writer)
      : writer_(std::move(writer)), connection_thread_(std::this_thread::get_id()) {}
  // Covers a host that is destroyed without a ScriptSession, whose destructor otherwise stops the
  // watch first.
  ~BridgeSessionHost() override { stop_memory_watch(); }

  bool run_step(qor_script_protocol::Step step, const ReplyDelivery& deliver) override {
    // The peer check lets the bridge find out, while this thread waits, that nobody is left to
    // read the reply.
    const bool delivered = run_on_main_thread(
        std::move(step), [this] { return writer_->peer_hung_up(); }, deliver);
    // What the main thread could not write at once goes out from here.
    return writer_->flush() && delivered;
  }
  qor_script_protocol::Response start_memory_watch(std::uint32_t interval_ms) override {
    watch_ = spawn_memory_watch(writer_, interval_ms);
    return memory_watch_reply(watch_);
  }
  // The qualified name picks the free function; without it the call would find this member
  // instead.
  void stop_memory_watch() noexcept override { qor_script::stop_memory_watch(watch_); }
  bool write_line(std::string_view line) override {
    // The main thread never waits for a client that is slow to read.
    if (std::this_thread::get_id() != connection_thread_) {
      return writer_->write_line_without_waiting(line);
    }
    return writer_->write_line(line);
  }
  void pause(std::chrono::milliseconds delay) override { std::this_thread::sleep_for(delay); }

 private:
  SharedConnectionWriter writer_;
  std::thread::id connection_thread_;
  MemoryWatch watch_;
};

}  // namespace

std::unique_ptr<SessionHost> make_bridge_session_host(SharedConnectionWriter writer) {
  return std::make_unique<BridgeSessionHost>(std::move(writer));
}

std::unique_ptr<ScriptListener> ScriptListener::open(const ServerSettings& settings) {
  std::this_thread::sleep_for(settings.first_bind_delay);
  // Taken after the first delay, so with the defaults the attempts go on until about 15.3 seconds
  // after the call: 300 ms, then 15000 ms with 250 ms between tries.
  const auto deadline = std::chrono::steady_clock::now() + settings.bind_deadline;
  bool warned = false;
  for (;;) {
    int error = 0;
    qor::UniqueFd socket = try_listen(settings.port, error);
    if (socket.valid()) return std::make_unique<ScriptListener>(std::move(socket));
    // Tested only after a failed attempt, so the port is tried at least once even with a deadline
    // of zero.
    if (std::chrono::steady_clock::now() >= deadline) {
      qor::log(qor::Level::Error, kServerLog,
               "qor-script: bind 127.0.0.1:{} failed after {}: {} — this app has NO qorscript "
               "engine; anything driving this port is reaching a DIFFERENT process",
               settings.port, seconds_text(settings.bind_deadline), system_error_text(error));
      return nullptr;
    }
    if (!warned) {
      qor::log(qor::Level::Warn, kServerLog,
               "qor-script: 127.0.0.1:{} still busy ({}) — waiting for it", settings.port,
               system_error_text(error));
      warned = true;
    }
    std::this_thread::sleep_for(settings.bind_retry_pause);
  }
}

std::uint16_t ScriptListener::port() const noexcept {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // 0 stands for failure here, since a bound socket has a port other than 0.
  if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

void ScriptListener::serve(const ServerSettings& settings,
                           const SessionHostFactory& make_host) noexcept {
  while (!stopping_.load()) {
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    qor::UniqueFd connection(
        ::accept4(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (resource_exhausted(errno)) std::this_thread::sleep_for(kAcceptBackoff);
      // Goes back to the stopping_ test, which is how the loop ends after stop() has shut the
      // listening socket down and accept fails.
      continue;
    }
    // Stored before stopping_ is read again, while stop() sets stopping_ before it reads
    // connection_fd_. Whichever way the two threads interleave, either this thread sees the flag
    // or stop() sees the descriptor, so a connection accepted during stop() is not served on
    // unnoticed.
    connection_fd_.store(connection.get());
    try {
      if (!stopping_.load()) {
        serve_connection(connection.get(), address_text(peer), settings, make_host);
      }
    } catch (const std::exception& error) {
      // Nothing a connection does may end the server thread; the next one is served.
      qor::log(qor::Level::Debug, kServerLog, "qor-script: connection ended: {}", error.what());
    } catch (...) {
      qor::log(qor::Level::Debug, kServerLog, "qor-script: connection ended by an unknown error");
    }
    // Comes before `connection` closes at the end of the loop body, so a later stop() does not
    // read a number the system may have given to another file.
    connection_fd_.store(-1);
  }
}

void ScriptListener::serve_connection(int connection, std::string peer,
                                      const ServerSettings& settings,
                                      const SessionHostFactory& make_host) {
  tune_connection(connection);
  // The writer gets its own handle; one that cannot be made ends this connection only.
  qor::UniqueFd write_handle(::fcntl(connection, F_DUPFD_CLOEXEC, 0));
  // Both handles refer to the same socket, so the send time-out set above holds for the writer's
  // handle too.
  if (!write_handle.valid()) return;
  auto writer = std::make_shared<ConnectionWriter>(std::move(write_handle));
  const std::unique_ptr<SessionHost> host = make_host(writer);
  // Declared after the host so that it is destroyed first: its destructor still calls the host to
  // stop the memory watch.
  ScriptSession session(settings.token, *host, settings.max_line_bytes, std::move(peer));
  std::array<char, kReadBufferBytes> buffer;
  for (;;) {
    const ssize_t count = ::read(connection, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return;
    if (count == 0) {
      // End of stream, which also follows a shutdown by stop(); a last line without its newline is
      // still answered if the socket can take the reply.
      session.finish();
      return;
    }
    // Returning destroys the session, the host and this function's hold on the writer; serve()
    // then closes the accepted descriptor.
    if (!session.feed({buffer.data(), static_cast<std::size_t>(count)})) return;
  }
}

void ScriptListener::stop() noexcept {
  // Set before the shutdowns, so that serve() finds the flag when they wake it. The sockets are
  // shut down but not closed here, because the serving thread may still be using the descriptors.
  stopping_.store(true);
  ::shutdown(socket_.get(), SHUT_RDWR);
  const int connection = connection_fd_.load();
  if (connection >= 0) ::shutdown(connection, SHUT_RDWR);
}

// The settings stay in this frame because serve() uses them by reference for every connection; all
// but port and token keep their defaults.
void serve_script_connections(std::uint16_t port, std::string token) {
  ServerSettings settings;
  settings.port = port;
  settings.token = std::move(token);
  const std::unique_ptr<ScriptListener> listener = ScriptListener::open(settings);
  if (listener == nullptr) return;
  listener->serve(settings, &make_bridge_session_host);
}

}  // namespace qor_script
