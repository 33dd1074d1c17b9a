// The connection record, its handles and the tables that route incoming traffic.

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "dbus/connection_impl.hpp"
#include "qor/log.hpp"

namespace qor_platform_linux {

namespace detail {

// Keeps the shared record of a connection and the tables used to route messages to it.
// start_connection builds the record and gives the reader thread only a weak reference, so the
// record ends with its last strong reference, and its destructor then shuts the socket down.
// Handles reach the record through lock() and change the tables under the state lock. Handlers and
// senders being removed are moved out and destroyed after that lock is released, because their
// destructors may run code that needs it.
ConnectionRecord::ConnectionRecord(std::string name, qor::UniqueFd writer, qor::UniqueFd shutdown,
                                   qor::UniqueFd wake, qor::UniqueFd set)
    : unique_name(std::make_shared<const std::string>(std::move(name))),
      writer_fd(std::move(writer)),
      shutdown_fd(std::move(shutdown)),
      wake_fd(std::move(wake)),
      wait_set(std::move(set)) {}

// Closing this descriptor alone would not end the stream, since the reader thread holds a
// duplicate. A shutdown acts on the socket that all duplicates share.
ConnectionRecord::~ConnectionRecord() { ::shutdown(shutdown_fd.get(), SHUT_RDWR); }

DbusConnection ConnectionAccess::owning(std::shared_ptr<ConnectionRecord> record) {
  // The weak reference and the name are taken before the call, because `record` is moved from in
  // its arguments.
  std::weak_ptr<ConnectionRecord> weak = record;
  auto name = record->unique_name;
  return DbusConnection(std::move(record), std::move(weak), std::move(name));
}

// With no owner set, a handle stored inside a handler does not keep alive the record that holds
// the handler.
DbusConnection ConnectionAccess::weak(const std::shared_ptr<ConnectionRecord>& record) {
  return DbusConnection(nullptr, record, record->unique_name);
}

// Can be called more than once: the first reason stays, and later calls find the tables already
// emptied. The state and writer locks are taken one after the other, never together.
void mark_closed(ConnectionRecord& record, std::string reason) {
  if (!reason.empty()) {
    qor::log(qor::Level::Warn, "qor_platform_linux", "closing the D-Bus connection: {}", reason);
  }
  record.closing.store(true, std::memory_order_release);
  std::unordered_map<std::uint32_t, qor::OneShotSender<DbusMessage>> dropped;
  {
    std::lock_guard lock(record.state_mutex);
    // Tested before the flag is set, so that a follow-up failure does not hide the first cause.
    if (!record.state.closed) record.state.close_reason = std::move(reason);
    record.state.closed = true;
    dropped.swap(record.state.pending);
  }
  // The senders die here, outside the lock, and each waiting caller wakes with Closed.
  dropped.clear();
  // Swapped out under the lock and freed at the end of the function, which keeps the lock short.
  std::deque<std::vector<std::uint8_t>> unsent;
  {
    std::lock_guard lock(record.writer_mutex);
    record.queue.closed = true;
    unsent.swap(record.queue.frames);
    record.queue.bytes = 0;
    record.backlog.store(false, std::memory_order_release);
    // Callers waiting for room must wake now, as no frame will leave the queue any more.
    record.queue_room.notify_all();
  }
  ::shutdown(record.shutdown_fd.get(), SHUT_RDWR);
}

// Takes ownership of the descriptors; on failure they are closed on return. The record and the
// thread each get their own copies of the eventfd and the wait set, so neither depends on the
// other's lifetime.
DbusResult<DbusConnection> start_connection(qor::UniqueFd reader, qor::UniqueFd writer,
                                            qor::UniqueFd shutdown, std::string unique_name) {
  using R = DbusResult<DbusConnection>;
  qor::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return R::failure(DbusError::os(errno));
  qor::UniqueFd wake_copy(::fcntl(wake.get(), F_DUPFD_CLOEXEC, 0));
  if (!wake_copy.valid()) return R::failure(DbusError::os(errno));
  // The socket's entry is keyed by the writer's descriptor, which lives as long as the record
  // that callers hold while they switch the entry.
  auto wait_set = make_wait_set(writer.get(), wake_copy.get());
  if (!wait_set.ok()) return R::failure(wait_set.error());
  qor::UniqueFd wait_set_copy(::fcntl(wait_set.value().get(), F_DUPFD_CLOEXEC, 0));
  if (!wait_set_copy.valid()) return R::failure(DbusError::os(errno));
  auto record = std::make_shared<ConnectionRecord>(std::move(unique_name), std::move(writer),
                                                   std::move(shutdown), std::move(wake),
                                                   std::move(wait_set_copy));
  // The thread gets this weak reference. A strong one would keep the record alive for as long as
  // the thread runs, and its destructor could not end the thread.
  std::weak_ptr<ConnectionRecord> weak = record;
  try {
    std::thread thread(read_loop, std::move(reader), std::move(wake_copy),
                       std::move(wait_set).value(), std::move(weak));
    // The id is read before detach, after which the thread object no longer has it. call_blocking
    // compares against it to refuse calls made on the reader thread.
    record->reader_thread.store(thread.get_id());
    thread.detach();
  } catch (const std::system_error& error) {
    // Thread creation failed. Returning drops the only record, whose destructor shuts the socket
    // down.
    return R::failure(DbusError::os(error.code().value()));
  }
  return ConnectionAccess::owning(std::move(record));
}

}  // namespace detail

DbusConnection::DbusConnection(std::shared_ptr<detail::ConnectionRecord> owner,
                               std::weak_ptr<detail::ConnectionRecord> record,
                               std::shared_ptr<const std::string> unique_name)
    : owner_(std::move(owner)), record_(std::move(record)), unique_name_(std::move(unique_name)) {}

// Null once the record is gone, which can happen only to a handle without an owner. The result
// keeps the record alive while the caller uses it.
std::shared_ptr<detail::ConnectionRecord> DbusConnection::lock() const noexcept {
  if (owner_) return owner_;
  return record_.lock();
}

// Works even after the record is gone, because each handle shares the name itself.
const std::string& DbusConnection::unique_name() const { return *unique_name_; }

bool DbusConnection::is_closed() const {
  auto record = lock();
  if (!record) return true;
  std::lock_guard lock(record->state_mutex);
  return record->state.closed;
}

// One handler per path: a second export of the same path fails and leaves the first in place.
DbusResult<qor::Unit> DbusConnection::export_object(std::string_view path,
                                                    ObjectHandler handler) const {
  using R = DbusResult<qor::Unit>;
  if (!is_valid_object_path(path)) {
    return R::failure(DbusError::protocol(fmt::format("invalid object path {}", path)));
  }
  auto record = lock();
  if (!record) return R::failure(DbusError::closed());
  std::lock_guard lock(record->state_mutex);
  auto [where, inserted] = record->state.objects.try_emplace(std::string(path), handler);
  if (!inserted) {
    return R::failure(DbusError::protocol(fmt::format("{} is already exported", path)));
  }
  return qor::Unit{};
}

void DbusConnection::unexport_object(std::string_view path) const {
  auto record = lock();
  if (!record) return;
  // Declared before the lock guard, so it is destroyed after it. A handler whose destructor calls
  // back into the connection would otherwise block on the state lock.
  ObjectHandler removed;  // released after the lock
  std::lock_guard lock(record->state_mutex);
  auto found = record->state.objects.find(path);
  if (found == record->state.objects.end()) return;
  removed = std::move(found->second);
  record->state.objects.erase(found);
}

// Ids start at 1, so 0 tells the caller that the connection no longer exists. This is a local
// registration and sends nothing to the bus.
std::uint64_t DbusConnection::add_match_handler(MatchRule rule, SignalHandler handler) const {
  auto record = lock();
  if (!record) return 0;
  std::lock_guard lock(record->state_mutex);
  std::uint64_t id = record->state.next_match_id++;
  record->state.matches.push_back({std::move(rule), id, std::move(handler)});
  return id;
}

void DbusConnection::remove_match_handler(std::uint64_t id) const {
  auto record = lock();
  if (!record) return;
  std::vector<detail::MatchEntry> removed;  // released after the lock
  std::lock_guard lock(record->state_mutex);
  auto& matches = record->state.matches;
  // The kept entries stay in order of registration: removing id 2 from 1, 2, 3 leaves 1, 3 in
  // front and moves 2 behind `keep`. An unknown id, 0 included, removes nothing.
  auto keep =
      std::stable_partition(matches.begin(), matches.end(),
                            [&](const detail::MatchEntry& entry) { return entry.id != id; });
  std::move(keep, matches.end(), std::back_inserter(removed));
  matches.erase(keep, matches.end());
}

// Lists the next path element below `path`, sorted and without duplicates. With "/a/b", "/a/b/c"
// and "/ab" exported, "/a" gives just "b". The parent need not be exported itself.
std::vector<std::string> DbusConnection::child_nodes(std::string_view path) const {
  auto record = lock();
  if (!record) return {};
  // The trailing slash keeps "/ab" from counting as a child of "/a". The root already ends in one,
  // and "//" would match nothing.
  std::string prefix = path == "/" ? std::string("/") : fmt::format("{}/", path);
  std::set<std::string> names;
  {
    std::lock_guard lock(record->state_mutex);
    for (const auto& [exported, handler] : record->state.objects) {
      if (exported.size() <= prefix.size() || exported.compare(0, prefix.size(), prefix) != 0) {
        continue;
      }
      std::string_view rest = std::string_view(exported).substr(prefix.size());
      // Cuts after the first element: "b/c" becomes "b", and without a slash the whole rest stays.
      rest = rest.substr(0, rest.find('/'));
      if (!rest.empty()) names.emplace(rest);
    }
  }
  return {names.begin(), names.end()};
}

}  // namespace qor_platform_linux
