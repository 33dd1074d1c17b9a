#pragma once

// One authenticated session-bus connection: its reader thread, exported objects, signal
// handlers, sending operations and the message-bus methods.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor/function.hpp"
#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux {

class DbusConnection;
namespace detail {
struct ConnectionRecord;
struct ConnectionAccess;
}  // namespace detail

// Selects incoming signals for a local handler; an absent field matches anything.
struct MatchRule {
  std::optional<std::string> sender;
  std::optional<std::string> path;
  std::optional<std::string> interface;
  std::optional<std::string> member;
  friend bool operator==(const MatchRule&, const MatchRule&) = default;
};

MatchRule match_rule_sender(MatchRule rule, std::string_view sender);
MatchRule match_rule_interface(MatchRule rule, std::string_view interface);
MatchRule match_rule_member(MatchRule rule, std::string_view member);
bool match_rule_matches(const MatchRule& rule, const DbusMessage& message);

struct IncomingCall;

using ObjectReply = std::variant<std::vector<DbusValue>, ErrorReply>;
using ObjectHandler = qor::SharedFn<ObjectReply(const IncomingCall&)>;
using SignalHandler = qor::SharedFn<void(const DbusConnection&, const DbusMessage&)>;

inline constexpr std::chrono::milliseconds kCallTimeout{2000};

// A cheap, cloneable, thread-safe handle; the connection lives while any handle from
// connect_session_bus (or a copy of one) does, and the last one shuts the socket down, which ends
// the reader thread. The handles given to object and signal handlers (and their copies) do not
// keep the connection alive, so a handler that keeps one makes no cycle; once the connection is
// gone they act as a closed connection.
class DbusConnection {
 public:
  const std::string& unique_name() const;
  bool is_closed() const;

  DbusResult<qor::Unit> export_object(std::string_view path, ObjectHandler handler) const;
  void unexport_object(std::string_view path) const;
  std::uint64_t add_match_handler(MatchRule rule, SignalHandler handler) const;
  void remove_match_handler(std::uint64_t id) const;
  // Sorted distinct names of the exported objects directly below `path`.
  std::vector<std::string> child_nodes(std::string_view path) const;

  // Gives the message a serial, builds and sends it; returns the serial. A message that cannot
  // be handed to the socket within the call time-out (the bus stopped reading) gives TimedOut.
  DbusResult<std::uint32_t> send_message(DbusMessage message) const;
  DbusResult<qor::Unit> write_frame(std::span<const std::uint8_t> bytes) const;
  // The time-out covers sending as well as waiting for the reply.
  DbusResult<std::vector<DbusValue>> call_blocking(std::string_view destination,
                                                   std::string_view path,
                                                   std::string_view interface,
                                                   std::string_view member,
                                                   std::span<const DbusValue> args,
                                                   std::chrono::milliseconds timeout) const;
  DbusResult<std::vector<DbusValue>> call_method(std::string_view destination,
                                                 std::string_view path, std::string_view interface,
                                                 std::string_view member,
                                                 std::span<const DbusValue> args) const;
  DbusResult<qor::Unit> send_call_no_reply(std::string_view destination, std::string_view path,
                                           std::string_view interface, std::string_view member,
                                           std::span<const DbusValue> args) const;
  DbusResult<qor::Unit> emit_signal(std::string_view path, std::string_view interface,
                                    std::string_view member, std::span<const DbusValue> args) const;

  // Message-bus methods.
  DbusResult<std::uint32_t> request_name(std::string_view name, std::uint32_t flags) const;
  DbusResult<qor::Unit> release_name(std::string_view name) const;
  DbusResult<qor::Unit> add_match(std::string_view rule) const;
  DbusResult<qor::Unit> remove_match(std::string_view rule) const;
  bool name_has_owner(std::string_view name) const;

 private:
  friend struct detail::ConnectionAccess;
  DbusConnection(std::shared_ptr<detail::ConnectionRecord> owner,
                 std::weak_ptr<detail::ConnectionRecord> record,
                 std::shared_ptr<const std::string> unique_name);
  std::shared_ptr<detail::ConnectionRecord> lock() const noexcept;

  std::shared_ptr<detail::ConnectionRecord> owner_;  // empty in the handles given to handlers
  std::weak_ptr<detail::ConnectionRecord> record_;
  std::shared_ptr<const std::string> unique_name_;
};

// What an exported object's handler receives.
struct IncomingCall {
  std::string path;
  std::string member;
  std::vector<DbusValue> args;
  std::optional<std::string> interface;
  std::optional<std::string> sender;
  DbusConnection connection;
};

}  // namespace qor_platform_linux
