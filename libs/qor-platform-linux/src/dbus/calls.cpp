// The sending side of a connection: serials, writes, blocking calls, signals, and the
// message-bus methods.

#include <algorithm>

#include "dbus/connection_impl.hpp"
#include "dbus/serial_impl.hpp"

namespace qor_platform_linux {
namespace {

// Sends messages over a connection and, for blocking calls, waits for the answer. One-way sends
// take a serial, build the frame and pass it to send_frame. call_blocking also registers a
// one-shot sender under its serial in the shared pending table, then either reads its own reply or
// is served by the thread that holds the read lock. The message-bus methods are thin users of
// these two routes. The state lock is let go before each send, as it must not be held together
// with the writer lock.
constexpr std::string_view kBusName = "org.freedesktop.DBus";
constexpr std::string_view kBusPath = "/org/freedesktop/DBus";

std::vector<DbusValue> copy_args(std::span<const DbusValue> args) {
  return {args.begin(), args.end()};
}

// Reads the reason under the state lock, so it must not be called while that lock is held.
DbusError closed_error(detail::ConnectionRecord& record) {
  std::lock_guard lock(record.state_mutex);
  return DbusError{DbusErrorKind::Closed, record.state.close_reason, {}};
}

bool is_closed(detail::ConnectionRecord& record) {
  std::lock_guard lock(record.state_mutex);
  return record.state.closed;
}

// Gives `message` a serial and sends it; the serial, or why it was not sent.
DbusResult<std::uint32_t> send_numbered(detail::ConnectionRecord& record, DbusMessage& message,
                                        detail::Deadline deadline) {
  using R = DbusResult<std::uint32_t>;
  // An early way out that spends no serial. The connection can still close right after it, which
  // is why the result of send_frame is checked for Closed as well.
  if (is_closed(record)) return R::failure(closed_error(record));
  message.serial = detail::next_serial(record.serial);
  auto bytes = build_message(message);
  if (!bytes.ok()) return R::failure(bytes.error());
  auto sent = detail::send_frame(record, std::move(bytes).value(), deadline);
  if (!sent.ok()) {
    // The recorded reason replaces the plain Closed error. mark_closed stores it before it closes
    // the outgoing queue.
    if (sent.error().kind == DbusErrorKind::Closed) return R::failure(closed_error(record));
    return R::failure(sent.error());
  }
  return message.serial;
}

}  // namespace

// Sends bytes that are already framed: no serial is assigned and nothing is checked here, so the
// caller answers for both.
DbusResult<qor::Unit> DbusConnection::write_frame(std::span<const std::uint8_t> bytes) const {
  using R = DbusResult<qor::Unit>;
  auto record = lock();
  if (!record) return R::failure(DbusError::closed());
  // The bytes are copied because send_frame may queue them beyond the life of the caller's span.
  auto sent = detail::send_frame(*record, {bytes.begin(), bytes.end()},
                                 detail::Clock::now() + kCallTimeout);
  if (!sent.ok() && sent.error().kind == DbusErrorKind::Closed) {
    return R::failure(closed_error(*record));
  }
  return sent;
}

// Any serial already in `message` is overwritten. The returned one is what a reply would carry as
// its reply serial; no waiter is registered for it here.
DbusResult<std::uint32_t> DbusConnection::send_message(DbusMessage message) const {
  auto record = lock();
  if (!record) return DbusResult<std::uint32_t>::failure(DbusError::closed());
  return send_numbered(*record, message, detail::Clock::now() + kCallTimeout);
}

// Registers the waiter, sends the call, tries to read the reply directly and then waits on the
// channel for what is left of the timeout. An error reply from the peer becomes a failure with its
// name and text.
DbusResult<std::vector<DbusValue>> DbusConnection::call_blocking(
    std::string_view destination, std::string_view path, std::string_view interface,
    std::string_view member, std::span<const DbusValue> args,
    std::chrono::milliseconds timeout) const {
  using R = DbusResult<std::vector<DbusValue>>;
  // Taken once at the start, so sending, reading and waiting share one time limit.
  const detail::Deadline deadline = detail::Clock::now() + timeout;
  auto record = lock();
  if (!record) return R::failure(DbusError::closed());
  // The reader thread runs the handlers and routes the replies, so a handler that blocked here
  // would hold up the very thread it may depend on.
  if (record->reader_thread.load() == std::this_thread::get_id()) {
    return R::failure(DbusError::reader_thread_call());
  }
  DbusMessage call = new_method_call(destination, path, interface, member, copy_args(args));
  call.serial = detail::next_serial(record->serial);
  auto bytes = build_message(call);
  if (!bytes.ok()) return R::failure(bytes.error());

  // The waiter has to be in the table before the frame is sent, or a fast reply would find nobody
  // to take it.
  auto [sender, receiver] = qor::one_shot<DbusMessage>();
  {
    std::optional<qor::OneShotSender<DbusMessage>> replaced;  // dropped after the lock
    std::lock_guard lock(record->state_mutex);
    // Checked under the same lock that guards the insertion: mark_closed sets the flag and takes
    // the whole table under it, so no sender can be added afterwards and left without a wake-up.
    if (record->state.closed) {
      return R::failure(DbusError{DbusErrorKind::Closed, record->state.close_reason, {}});
    }
    // Serials are 32 bits wide and can come round again. An old entry under the same number is
    // taken out first, because emplace would otherwise keep it and drop the new sender.
    auto found = record->state.pending.find(call.serial);
    if (found != record->state.pending.end()) {
      replaced.emplace(std::move(found->second));
      record->state.pending.erase(found);
    }
    record->state.pending.emplace(call.serial, std::move(sender));
  }

  // Takes the waiter back when no reply is wanted any more, so that abandoned calls do not pile up
  // in the table. Finding nothing is normal: the reply or mark_closed may have removed the entry
  // already.
  auto withdraw = [&] {
    std::optional<qor::OneShotSender<DbusMessage>> withdrawn;  // dropped after the lock
    std::lock_guard lock(record->state_mutex);
    auto found = record->state.pending.find(call.serial);
    if (found == record->state.pending.end()) return;
    withdrawn.emplace(std::move(found->second));
    record->state.pending.erase(found);
  };

  {
    // Its scope ends before the wait on the channel, which switches the reader thread's watch on
    // again. Without that, a reply left for the reader thread might not wake it.
    detail::QuietIncoming quiet(*record);
    auto written = detail::send_frame(*record, std::move(bytes).value(), deadline);
    if (!written.ok()) {
      withdraw();
      if (written.error().kind == DbusErrorKind::Closed) return R::failure(closed_error(*record));
      return R::failure(written.error());
    }
    // Returns nothing: whatever the outcome, the channel below tells whether the reply came.
    detail::read_own_reply(record, call.serial, deadline);
  }
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - detail::Clock::now());
  // Past the deadline the difference is negative. It is raised to zero, so the channel is still
  // asked once for a reply that has already been delivered.
  auto reply = receiver.recv_for(std::max(left, std::chrono::nanoseconds(0)));
  if (!reply.ok()) {
    if (reply.error() == qor::RecvError::Timeout) {
      withdraw();
      return R::failure(DbusError::timed_out());
    }
    // The sender was destroyed without a value, as mark_closed does to each waiting call.
    return R::failure(closed_error(*record));
  }
  DbusMessage& message = reply.value();
  if (message.message_type == MessageType::Error) {
    std::string text;
    // An error's first body value is used as its text when it reads as a string; otherwise the
    // text is empty.
    if (!message.body.empty()) text = value_as_string(message.body.front()).value_or("");
    return R::failure(DbusError::remote(message.error_name.value_or(""), std::move(text)));
  }
  return std::move(message.body);
}

DbusResult<std::vector<DbusValue>> DbusConnection::call_method(
    std::string_view destination, std::string_view path, std::string_view interface,
    std::string_view member, std::span<const DbusValue> args) const {
  return call_blocking(destination, path, interface, member, args, kCallTimeout);
}

// The flag asks the peer not to answer. Success means that the frame was written or queued, not
// that the call was carried out.
DbusResult<qor::Unit> DbusConnection::send_call_no_reply(std::string_view destination,
                                                         std::string_view path,
                                                         std::string_view interface,
                                                         std::string_view member,
                                                         std::span<const DbusValue> args) const {
  DbusMessage call = new_method_call(destination, path, interface, member, copy_args(args));
  call.flags |= kNoReplyExpected;
  auto sent = send_message(std::move(call));
  if (!sent.ok()) return DbusResult<qor::Unit>::failure(sent.error());
  return qor::Unit{};
}

DbusResult<qor::Unit> DbusConnection::emit_signal(std::string_view path, std::string_view interface,
                                                  std::string_view member,
                                                  std::span<const DbusValue> args) const {
  auto sent = send_message(new_signal_message(path, interface, member, copy_args(args)));
  if (!sent.ok()) return DbusResult<qor::Unit>::failure(sent.error());
  return qor::Unit{};
}

// The bus's code is passed on unread. A successful result therefore does not by itself mean that
// the name is owned: the caller must look at the code.
DbusResult<std::uint32_t> DbusConnection::request_name(std::string_view name,
                                                       std::uint32_t flags) const {
  using R = DbusResult<std::uint32_t>;
  std::vector<DbusValue> args{string_value(name), DbusValue(flags)};
  auto reply = call_blocking(kBusName, kBusPath, kBusName, "RequestName", args, kCallTimeout);
  if (!reply.ok()) return R::failure(reply.error());
  const auto& values = reply.value();
  if (values.empty() || values.front().get_if<std::uint32_t>() == nullptr) {
    return R::failure(DbusError::protocol("RequestName returned no code"));
  }
  return *values.front().get_if<std::uint32_t>();
}

// Does not wait, so a refusal by the bus is not reported.
DbusResult<qor::Unit> DbusConnection::release_name(std::string_view name) const {
  std::vector<DbusValue> args{string_value(name)};
  return send_call_no_reply(kBusName, kBusPath, kBusName, "ReleaseName", args);
}

// Waits for the bus to answer, so on success the rule is in force. It only asks the bus to
// deliver; add_match_handler registers the code that receives the signals.
DbusResult<qor::Unit> DbusConnection::add_match(std::string_view rule) const {
  std::vector<DbusValue> args{string_value(rule)};
  auto reply = call_blocking(kBusName, kBusPath, kBusName, "AddMatch", args, kCallTimeout);
  if (!reply.ok()) return DbusResult<qor::Unit>::failure(reply.error());
  return qor::Unit{};
}

DbusResult<qor::Unit> DbusConnection::remove_match(std::string_view rule) const {
  std::vector<DbusValue> args{string_value(rule)};
  return send_call_no_reply(kBusName, kBusPath, kBusName, "RemoveMatch", args);
}

// A failed call or an unexpected reply also gives false, so false does not prove that the name is
// free.
bool DbusConnection::name_has_owner(std::string_view name) const {
  std::vector<DbusValue> args{string_value(name)};
  auto reply = call_blocking(kBusName, kBusPath, kBusName, "NameHasOwner", args, kCallTimeout);
  if (!reply.ok() || reply.value().size() != 1) return false;
  const bool* owned = reply.value().front().get_if<bool>();
  return owned != nullptr && *owned;
}

// The rule is taken and returned by value, so these calls can be nested and the caller's own rule
// stays unchanged.
MatchRule match_rule_sender(MatchRule rule, std::string_view sender) {
  rule.sender = std::string(sender);
  return rule;
}

MatchRule match_rule_interface(MatchRule rule, std::string_view interface) {
  rule.interface = std::string(interface);
  return rule;
}

MatchRule match_rule_member(MatchRule rule, std::string_view member) {
  rule.member = std::string(member);
  return rule;
}

// A field left unset in the rule accepts anything; a set one needs the message to carry exactly
// the same text. A rule for member "Changed" rejects a message without a member, and an empty rule
// matches every message.
bool match_rule_matches(const MatchRule& rule, const DbusMessage& message) {
  auto field_matches = [](const std::optional<std::string>& wanted,
                          const std::optional<std::string>& actual) {
    return !wanted || (actual && *wanted == *actual);
  };
  return field_matches(rule.sender, message.sender) && field_matches(rule.path, message.path) &&
         field_matches(rule.interface, message.interface) &&
         field_matches(rule.member, message.member);
}

}  // namespace qor_platform_linux
