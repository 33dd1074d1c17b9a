// The reader thread: reads whole messages, routes them, and sends what the socket did not take
// at once. It holds the record only while it works on it, so the last handle can end it. While
// a caller reads its own reply, the thread leaves the socket to it.

#include <pthread.h>
#include <sys/epoll.h>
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

// Takes the read lock unless a caller holds it. On a miss the socket's watch goes off, so that
// the caller's unread bytes cannot wake this thread again and again; the caller switches it back
// on when it lets go. One more try closes the gap where the caller let go (and switched the
// watch on) just before the watch went off: then the lock is free now and this thread reads.
std::unique_lock<std::mutex> take_read_lock(ConnectionRecord& record) {
  std::unique_lock lock(record.read_mutex, std::try_to_lock);
  if (lock.owns_lock()) return lock;
  watch_incoming(record, false);
  if (lock.try_lock()) watch_incoming(record, true);
  return lock;
}

// One turn: read what arrived and route it unless a caller is reading, send what waits. Stop
// when the connection ended. `wants_room` tells whether frames still wait for the socket.
Turn take_turn(int fd, const std::weak_ptr<ConnectionRecord>& weak, bool& wants_room) {
  std::shared_ptr<ConnectionRecord> record = weak.lock();
  if (!record) return Turn::Stop;
  std::unique_lock lock = take_read_lock(*record);
  if (lock.owns_lock()) {
    auto filled = record->frames.fill(fd);
    if (filled.ok()) {
      if (route_buffered(record->frames, record) == Turn::Stop) return Turn::Stop;
      record->frames.release_spare();
    } else {
      // The bus ending the stream is an ordinary close and carries no reason.
      bool ended = filled.error().kind == DbusErrorKind::Closed;
      mark_closed(*record, ended ? std::string() : filled.error().text);
      return Turn::Stop;
    }
  }
  wants_room = record->backlog.load(std::memory_order_acquire) && drain_queue(*record);
  return Turn::Continue;
}

void run_loop(int fd, int wake, int wait_set, const std::weak_ptr<ConnectionRecord>& weak) {
  // The socket's room is watched through this thread's own descriptor, only while frames wait.
  bool watching_room = false;
  while (true) {
    epoll_event ready[3];
    int count = ::epoll_wait(wait_set, ready, 3, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (auto record = weak.lock()) mark_closed(*record, DbusError::os(errno).text);
      return;
    }
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.u32 != static_cast<std::uint32_t>(WaitSource::Wake)) continue;
      std::uint64_t wakes = 0;
      (void)!::read(wake, &wakes, sizeof wakes);
    }
    bool wants_room = false;
    if (take_turn(fd, weak, wants_room) == Turn::Stop) return;
    if (wants_room == watching_room) continue;
    if (auto watched = watch_room(wait_set, fd, wants_room); !watched.ok()) {
      if (auto record = weak.lock()) mark_closed(*record, watched.error().text);
      return;
    }
    watching_room = wants_room;
  }
}

}  // namespace

void read_loop(qor::UniqueFd fd, qor::UniqueFd wake, qor::UniqueFd wait_set,
               std::weak_ptr<ConnectionRecord> weak) {
  name_this_thread("qor-platform-linux");
  // Nothing leaves this thread: a failure ends the connection, never the process.
  try {
    run_loop(fd.get(), wake.get(), wait_set.get(), weak);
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
