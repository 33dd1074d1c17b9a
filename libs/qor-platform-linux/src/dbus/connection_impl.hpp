#pragma once

// The shared record behind every handle of one connection.

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "qor/one_shot.hpp"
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
};

struct ConnectionRecord {
  ConnectionRecord(std::string name, int writer, int shutdown)
      : unique_name(std::move(name)), writer_fd(writer), shutdown_fd(shutdown) {}
  ConnectionRecord(const ConnectionRecord&) = delete;
  ConnectionRecord& operator=(const ConnectionRecord&) = delete;
  // Shuts the socket down first, which wakes the reader thread with an end of stream.
  ~ConnectionRecord();

  const std::string unique_name;
  const int writer_fd;
  const int shutdown_fd;

  std::mutex writer_mutex;  // held only while one message's bytes are written

  std::mutex state_mutex;  // never held together with the writer lock, nor across a handler
  ConnectionState state;

  std::atomic<std::thread::id> reader_thread{};
  std::atomic<std::uint32_t> serial{2};
};

// Sets the closed flag and drops every pending reply's sender, which wakes its caller.
void mark_closed(ConnectionRecord& record);

}  // namespace qor_platform_linux::detail
