// The reader thread: reads whole messages, routes them, and sends what the socket did not take
// at once. It holds the record only while it works on it, so the last handle can end it. While
// a caller reads its own reply, the thread leaves the socket to it.

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include <fmt/format.h>

#include "dbus/connection_impl.hpp"
#include "dbus/frame_reader_impl.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"

namespace qor_platform_linux::detail {
namespace {

constexpr std::string_view kTarget = "qor_platform_linux";

void name_this_thread(std::string name) {
  // The kernel keeps 15 bytes of a thread's name.
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(pthread_self(), name.c_str());
}

enum class Turn : std::uint8_t { Continue, Stop };

// Routes every whole message in the buffer. An allocation failure drops that message and
// closes the connection: the stream cannot be trusted to continue past it.
Turn route_buffered(FrameReader& frames, const std::shared_ptr<ConnectionRecord>& record) {
  while (true) {
    auto frame = frames.next_frame();
    if (!frame.ok()) {
      mark_closed(*record, fmt::format("refused an incoming message: {}", frame.error().text));
      return Turn::Stop;
    }
    if (!frame.value()) return Turn::Continue;
    try {
      route_frame(record, *frame.value());
    } catch (const std::bad_alloc&) {
      mark_closed(*record, "out of memory while handling a message");
      return Turn::Stop;
    }
    if (record->closing.load(std::memory_order_acquire)) return Turn::Stop;
  }
}

// What the next poll watches on the socket.
struct Watch {
  // False while parked: a caller holds the read lock and wakes the thread when it lets go.
  bool read = true;
  bool write = false;  // frames wait to be sent
  // Turns in a row that found the read lock taken. After the first the thread only watches the
  // socket again: the caller has usually taken the bytes by then, so no wake-up is needed; after
  // the second it parks, so that bytes the caller has not taken yet cannot make it spin.
  int misses = 0;
};

// A parked reader still looks now and then, so that a wake-up lost to a race only delays.
constexpr int kParkedPollMs = 50;

// One turn: read what arrived and route it unless a caller is reading, send what waits. Stop
// when the connection ended.
Turn take_turn(int fd, const std::weak_ptr<ConnectionRecord>& weak, Watch& watch) {
  std::shared_ptr<ConnectionRecord> record = weak.lock();
  if (!record) return Turn::Stop;
  // Marked before trying, so that a caller letting go after a failed try sees the mark.
  const bool park_on_miss = watch.misses > 0;
  if (park_on_miss) record->reader_parked.store(true);
  std::unique_lock lock(record->read_mutex, std::try_to_lock);
  if (lock.owns_lock()) {
    if (park_on_miss) record->reader_parked.store(false);
    watch.misses = 0;
    watch.read = true;
    auto filled = record->frames.fill(fd);
    if (filled.ok()) {
      if (route_buffered(record->frames, record) == Turn::Stop) return Turn::Stop;
    } else {
      // The bus ending the stream is an ordinary close and carries no reason.
      bool ended = filled.error().kind == DbusErrorKind::Closed;
      mark_closed(*record, ended ? std::string() : filled.error().text);
      return Turn::Stop;
    }
  } else {
    ++watch.misses;
    watch.read = !park_on_miss;
  }
  watch.write = record->backlog.load(std::memory_order_acquire) && drain_queue(*record);
  return Turn::Continue;
}

void run_loop(int fd, int wake, const std::weak_ptr<ConnectionRecord>& weak) {
  Watch watch;
  while (true) {
    const short events =
        static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
    pollfd entries[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int ready = ::poll(entries, 2, watch.read ? -1 : kParkedPollMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (auto record = weak.lock()) mark_closed(*record, DbusError::os(errno).text);
      return;
    }
    if (entries[1].revents != 0) {
      std::uint64_t count = 0;
      (void)!::read(wake, &count, sizeof count);
    }
    if (take_turn(fd, weak, watch) == Turn::Stop) return;
  }
}

}  // namespace

void read_loop(qor::UniqueFd fd, qor::UniqueFd wake, std::weak_ptr<ConnectionRecord> weak) {
  name_this_thread("qor-platform-linux");
  // Nothing leaves this thread: a failure ends the connection, never the process.
  try {
    run_loop(fd.get(), wake.get(), weak);
  } catch (...) {
    std::string text = qor::panic_text(std::current_exception(), "<non-string panic>");
    try {
      qor::log(qor::Level::Error, kTarget, "the D-Bus reader thread failed: {}", text);
      if (auto record = weak.lock()) mark_closed(*record, "the reader thread failed: " + text);
    } catch (...) {
    }
  }
}

}  // namespace qor_platform_linux::detail
