// A blocking caller reads the socket for its own reply while it can, instead of waiting for the
// reader thread to read it and wake it: one thread wake-up less per round trip. Only replies are
// routed here (no handler runs on a caller's thread); anything else goes back to the reader thread.

#include <poll.h>

#include <mutex>
#include <new>

#include "dbus/connection_impl.hpp"

namespace qor_platform_linux::detail {
namespace {

bool reply_pending(ConnectionRecord& record, std::uint32_t serial) {
  std::lock_guard lock(record.state_mutex);
  return record.state.pending.contains(serial);
}

// Reads and routes replies until the one to `serial` has been delivered; false when the stream
// must go back to the reader thread (a message for a handler, a refused head, the end of the
// stream or a failure, which the reader thread then reports) or the deadline passed.
bool take_replies(const std::shared_ptr<ConnectionRecord>& record, std::uint32_t serial,
                  Deadline deadline) {
  FrameReader& frames = record->frames;
  const int fd = record->writer_fd.get();
  while (reply_pending(*record, serial)) {
    auto frame = frames.peek_frame();
    if (!frame.ok()) return false;
    if (frame.value()) {
      if (!is_reply_frame(*frame.value())) return false;
      frames.skip_frame();
      route_frame(record, *frame.value());
      continue;
    }
    if (!wait_ready(fd, POLLIN, deadline).ok()) return false;
    if (!frames.fill(fd).ok()) return false;
  }
  return true;
}

}  // namespace

void read_own_reply(const std::shared_ptr<ConnectionRecord>& record, std::uint32_t serial,
                    Deadline deadline) {
  // Frames waiting to be sent need the reader thread's turns; so does a closing connection.
  if (record->backlog.load(std::memory_order_acquire) ||
      record->closing.load(std::memory_order_acquire)) {
    return;
  }
  // Whoever holds the lock routes our reply; we then wait for it on our channel.
  std::unique_lock lock(record->read_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  bool handed_back = false;
  try {
    handed_back = !take_replies(record, serial, deadline);
  } catch (const std::bad_alloc&) {
    // As on the reader thread: the stream cannot be trusted past a message it dropped.
    mark_closed(*record, "out of memory while handling a message");
    handed_back = true;
  }
  // Messages read past the reply are the reader thread's too.
  const bool left_bytes = record->frames.holds_bytes();
  lock.unlock();
  // Bytes still in the socket wake the reader thread once the watch is back on; bytes in the
  // buffer need the explicit wake-up.
  if (handed_back || left_bytes) wake_reader(*record);
}

}  // namespace qor_platform_linux::detail
