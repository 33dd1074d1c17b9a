// The reader thread's epoll set. Its socket entry can be switched off and on by other threads,
// which a poll() list owned by the reader thread cannot: a caller reading its own reply switches
// it off, so the bus's reply wakes only that caller and not the reader thread as well.

#include <sys/epoll.h>

#include <cerrno>

#include "dbus/connection_impl.hpp"

namespace qor_platform_linux::detail {
namespace {

epoll_event wait_entry(WaitSource source, std::uint32_t events) {
  epoll_event entry{};
  entry.events = events;
  entry.data.u32 = static_cast<std::uint32_t>(source);
  return entry;
}

}  // namespace

DbusResult<qor::UniqueFd> make_wait_set(int incoming, int wake) {
  using R = DbusResult<qor::UniqueFd>;
  qor::UniqueFd set(::epoll_create1(EPOLL_CLOEXEC));
  if (!set.valid()) return R::failure(DbusError::os(errno));
  epoll_event wake_entry = wait_entry(WaitSource::Wake, EPOLLIN);
  epoll_event incoming_entry = wait_entry(WaitSource::Incoming, EPOLLIN);
  if (::epoll_ctl(set.get(), EPOLL_CTL_ADD, wake, &wake_entry) != 0 ||
      ::epoll_ctl(set.get(), EPOLL_CTL_ADD, incoming, &incoming_entry) != 0) {
    return R::failure(DbusError::os(errno));
  }
  return set;
}

void watch_incoming(const ConnectionRecord& record, bool on) {
  // Switched off, the entry still reports a hang-up (epoll always does): the reader thread then
  // finds the lock taken until the caller, which sees the end of the stream too, hands it back.
  epoll_event entry = wait_entry(WaitSource::Incoming, on ? std::uint32_t{EPOLLIN} : 0);
  // Cannot fail on a set and an entry that live as long as the record.
  (void)::epoll_ctl(record.wait_set.get(), EPOLL_CTL_MOD, record.writer_fd.get(), &entry);
}

DbusResult<qor::Unit> watch_room(int wait_set, int fd, bool on) {
  epoll_event entry = wait_entry(WaitSource::Room, EPOLLOUT);
  if (::epoll_ctl(wait_set, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &entry) != 0) {
    return DbusResult<qor::Unit>::failure(DbusError::os(errno));
  }
  return qor::Unit{};
}

}  // namespace qor_platform_linux::detail
