// The one send path of a connection: write at once when the socket takes it, else queue the
// rest for the reader thread, which sends it as the socket drains.

#include <sys/eventfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "dbus/connection_impl.hpp"

namespace qor_platform_linux::detail {
namespace {

// Sends frames whole and in order from several threads. send_frame writes directly while the queue
// is empty and otherwise appends, and drain_queue later empties the queue on the reader thread's
// turns. Both work under writer_mutex, where queue.bytes counts the unsent bytes of all frames and
// front_sent the part of the front frame already gone.
bool on_reader_thread(const ConnectionRecord& record) {
  return record.reader_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace

// Adds one to the eventfd's counter, which ends the reader's epoll_wait; several wakes may merge
// into one.
void wake_reader(const ConnectionRecord& record) {
  std::uint64_t one = 1;
  (void)!::write(record.wake_fd.get(), &one, sizeof one);
}

DbusResult<qor::Unit> send_frame(ConnectionRecord& record, std::vector<std::uint8_t> bytes,
                                 Deadline deadline) {
  using R = DbusResult<qor::Unit>;
  std::string overflow;
  {
    std::unique_lock lock(record.writer_mutex);
    OutgoingQueue& queue = record.queue;
    if (queue.closed) return R::failure(DbusError::closed());
    // With frames waiting, a direct write would land in the middle of a half-sent one.
    if (queue.frames.empty()) {
      long sent = send_now(record.writer_fd.get(), bytes);
      if (sent < 0) return R::failure(DbusError::os(errno));
      if (static_cast<std::size_t>(sent) == bytes.size()) return qor::Unit{};
      // If 300 of 1000 bytes went out, front_sent is 300 and 700 bytes are still queued.
      queue.front_sent = static_cast<std::size_t>(sent);
      queue.bytes = bytes.size() - queue.front_sent;
      queue.frames.push_back(std::move(bytes));
      // Set before the wake-up, as the reader skips drain_queue while backlog is false.
      record.backlog.store(true, std::memory_order_release);
      lock.unlock();
      wake_reader(record);
      return qor::Unit{};
    }
    if (queue.bytes + bytes.size() > kMaxQueuedBytes) {
      // The reader thread cannot wait for room, since it is the one that makes it.
      if (on_reader_thread(record)) {
        overflow = fmt::format(
            "the bus stopped reading: {} bytes wait to be sent, more than the {} allowed",
            queue.bytes + bytes.size(), kMaxQueuedBytes);
      } else {
        // A caller may have switched the socket's watch off for its reply (QuietIncoming); the
        // reader thread needs it while this caller waits, which can last until the deadline.
        watch_incoming(record, true);
        // An empty queue counts as room, otherwise a frame larger than the limit would wait until
        // the deadline.
        bool room = record.queue_room.wait_until(lock, deadline, [&] {
          return queue.closed || queue.frames.empty() ||
                 queue.bytes + bytes.size() <= kMaxQueuedBytes;
        });
        if (queue.closed) return R::failure(DbusError::closed());
        if (!room) return R::failure(DbusError::timed_out());
        // Starts over to take the direct path: merely pushing here would leave backlog false and
        // the reader asleep. The lock is released first because the new call takes it again.
        if (queue.frames.empty()) {
          lock.unlock();
          return send_frame(record, std::move(bytes), deadline);
        }
      }
    }
    if (overflow.empty()) {
      queue.bytes += bytes.size();
      queue.frames.push_back(std::move(bytes));
      return qor::Unit{};
    }
  }
  mark_closed(record, overflow);
  return R::failure(DbusError::closed());
}

// Returns true while frames remain, which makes the reader loop watch for room in the socket.
bool drain_queue(ConnectionRecord& record) {
  std::string failure;
  {
    std::lock_guard lock(record.writer_mutex);
    OutgoingQueue& queue = record.queue;
    std::size_t before = queue.bytes;
    while (!queue.frames.empty()) {
      const std::vector<std::uint8_t>& front = queue.frames.front();
      long sent = send_now(record.writer_fd.get(), std::span(front).subspan(queue.front_sent));
      if (sent < 0) {
        failure = DbusError::os(errno).text;
        break;
      }
      if (sent == 0) break;
      queue.front_sent += static_cast<std::size_t>(sent);
      queue.bytes -= static_cast<std::size_t>(sent);
      if (queue.front_sent < front.size()) break;
      queue.frames.pop_front();
      queue.front_sent = 0;
    }
    // Wakes all waiters, as each needs a different amount of room.
    if (queue.bytes != before) record.queue_room.notify_all();
    record.backlog.store(!queue.frames.empty(), std::memory_order_release);
    if (failure.empty()) return !queue.frames.empty();
  }
  mark_closed(record, fmt::format("writing to the bus failed: {}", failure));
  return false;
}

}  // namespace qor_platform_linux::detail
