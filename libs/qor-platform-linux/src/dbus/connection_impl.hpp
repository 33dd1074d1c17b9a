#pragma once

// The shared record behind every handle of one connection.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "dbus/frame_reader_impl.hpp"
#include "dbus/socket_io_impl.hpp"
#include "qor/one_shot.hpp"
#include "qor/unique_fd.hpp"
#include "qor_platform_linux/dbus_connection.hpp"

namespace qor_platform_linux::detail {

struct MatchEntry {
  MatchRule rule;
  std::uint64_t id = 0;
  SignalHandler handler;
};

// Everything behind the state lock.
struct ConnectionState {
  std::vector<MatchEntry> matches;
  std::unordered_map<std::uint32_t, qor::OneShotSender<DbusMessage>> pending;
  std::map<std::string, ObjectHandler, std::less<>> objects;
  std::uint64_t next_match_id = 1;
  bool closed = false;
  std::string close_reason;  // empty when the bus simply ended the stream
};

// Frames that the socket did not take at once, in order; behind the writer lock. The reader
// thread sends them as the socket drains, so no writer ever blocks on the socket.
struct OutgoingQueue {
  std::deque<std::vector<std::uint8_t>> frames;
  std::size_t front_sent = 0;  // bytes of the first frame already written
  std::size_t bytes = 0;       // unsent bytes of all frames
  bool closed = false;
};

// Unsent bytes beyond which a caller waits for room (until its deadline) and the reader thread
// gives up on a bus that stopped reading. One frame of any size is always taken by an empty queue.
inline constexpr std::size_t kMaxQueuedBytes = 8u << 20;

struct ConnectionRecord {
  ConnectionRecord(std::string name, qor::UniqueFd writer, qor::UniqueFd shutdown,
                   qor::UniqueFd wake, qor::UniqueFd set);
  ConnectionRecord(const ConnectionRecord&) = delete;
  ConnectionRecord& operator=(const ConnectionRecord&) = delete;
  // Shuts the socket down first, which wakes the reader thread with an end of stream.
  ~ConnectionRecord();

  const std::shared_ptr<const std::string> unique_name;
  const qor::UniqueFd writer_fd;
  const qor::UniqueFd shutdown_fd;
  // An eventfd that wakes the reader thread: for queued frames, or bytes a caller read and left.
  const qor::UniqueFd wake_fd;
  // A copy of the reader thread's epoll set, which watches `wake_fd` and, through `writer_fd`,
  // the socket's incoming bytes. A caller reading its own reply switches the socket's watch off,
  // so that the bytes it reads do not wake the reader thread too; see QuietIncoming.
  const qor::UniqueFd wait_set;

  std::mutex writer_mutex;  // held only for non-blocking writes and queue changes
  std::condition_variable queue_room;
  OutgoingQueue queue;
  // Whether the queue holds frames, readable without the writer lock: the reader thread looks
  // at it after every turn and takes the lock only when there is something to send, so it does
  // not contend with a caller that is writing its next message.
  std::atomic<bool> backlog{false};
  // Set once by mark_closed, readable without the state lock.
  std::atomic<bool> closing{false};

  std::mutex state_mutex;  // never held together with the writer lock, nor across a handler
  ConnectionState state;

  // The incoming stream. Whoever holds the read lock reads the socket and splits its messages:
  // the reader thread, or a caller waiting for its reply, which takes replies only and leaves
  // every other message to the reader thread, where all handlers run. Taken before the state
  // lock, never after it.
  std::mutex read_mutex;
  FrameReader frames;

  std::atomic<std::thread::id> reader_thread{};
  std::atomic<std::uint32_t> serial{2};
};

// Makes handles: the owning kind for the program, the weak kind for handlers.
struct ConnectionAccess {
  static DbusConnection owning(std::shared_ptr<ConnectionRecord> record);
  static DbusConnection weak(const std::shared_ptr<ConnectionRecord>& record);
  static std::shared_ptr<ConnectionRecord> record(const DbusConnection& connection) {
    return connection.lock();
  }
};

// Sets the closed flag with its reason, drops every pending reply's sender (which wakes its
// caller), empties the outgoing queue and shuts the socket down so the reader thread ends.
void mark_closed(ConnectionRecord& record, std::string reason);

// Hands one frame to the socket: written at once when nothing waits before it, else queued for
// the reader thread. A caller thread waits for room until `deadline`; the reader thread never
// waits, and closes the connection when the bus lets the queue pass its bound.
DbusResult<qor::Unit> send_frame(ConnectionRecord& record, std::vector<std::uint8_t> bytes,
                                 Deadline deadline);
// Writes queued frames while the socket takes them; true when some remain.
bool drain_queue(ConnectionRecord& record);
// Wakes the reader thread through its eventfd.
void wake_reader(const ConnectionRecord& record);

// What an entry of the reader thread's wait set stands for.
enum class WaitSource : std::uint32_t { Wake, Incoming, Room };

// Makes the reader thread's wait set: `wake` and the socket's incoming bytes through `incoming`,
// both watched.
DbusResult<qor::UniqueFd> make_wait_set(int incoming, int wake);
// Switches the watch of the socket's incoming bytes on or off. Level-triggered, so switching it
// on wakes the reader thread when bytes already wait, and only then.
void watch_incoming(const ConnectionRecord& record, bool on);
// Adds or removes the reader thread's watch of the socket's room for frames waiting to be sent,
// through the reader thread's own descriptor `fd`.
DbusResult<qor::Unit> watch_room(int wait_set, int fd, bool on);

// Keeps the socket's watch off while a caller sends its call and reads the reply itself, so that
// the reply wakes that caller only, even when the bus answers before the caller has taken the
// read lock (on one CPU the bus can run before the send returns). Switches it on again at the
// end of its scope, which must come after the read lock is let go and before the caller waits on
// its channel: every caller ends with the watch on, so the reader thread cannot be left without
// it while nobody reads.
class QuietIncoming {
 public:
  explicit QuietIncoming(const ConnectionRecord& record) : record_(record) {
    watch_incoming(record_, false);
  }
  ~QuietIncoming() { watch_incoming(record_, true); }
  QuietIncoming(const QuietIncoming&) = delete;
  QuietIncoming& operator=(const QuietIncoming&) = delete;

 private:
  const ConnectionRecord& record_;
};

// A caller's wait for the reply to `serial`, done by reading the socket itself while it holds
// the read lock: the reply reaches the caller without a wake-up of the reader thread in between.
// Called within a QuietIncoming scope.
// Replies to other callers are delivered on the way; at any other message the caller stops and
// hands the stream back to the reader thread. Returns at once when another thread holds the lock
// (it routes the reply), else once the reply is delivered (the caller's channel has it), the
// stream was handed back, or the deadline passed.
void read_own_reply(const std::shared_ptr<ConnectionRecord>& record, std::uint32_t serial,
                    Deadline deadline);

// Starts a connection over an authenticated socket: `reader` belongs to the reader thread,
// `writer` carries outgoing messages, `shutdown` ends the reader when the last handle goes.
DbusResult<DbusConnection> start_connection(qor::UniqueFd reader, qor::UniqueFd writer,
                                            qor::UniqueFd shutdown, std::string unique_name);

// The reader thread's body; `wait_set` comes from make_wait_set.
void read_loop(qor::UniqueFd fd, qor::UniqueFd wake, qor::UniqueFd wait_set,
               std::weak_ptr<ConnectionRecord> weak);

// Routes one framed message (header parsed first, the body only when someone takes it).
void route_frame(const std::shared_ptr<ConnectionRecord>& record,
                 std::span<const std::uint8_t> frame);
// Whether a framed message is a method return or an error: routing it runs no handler.
bool is_reply_frame(std::span<const std::uint8_t> frame) noexcept;

}  // namespace qor_platform_linux::detail
