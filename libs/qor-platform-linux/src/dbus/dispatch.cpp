// Routing of incoming messages on the reader thread: replies to their waiting callers, signals
// to the matching handlers, method calls to the standard interfaces or the exported objects.
// The header is parsed first; the body only when someone takes the message.

#include <new>

#include <fmt/format.h>

#include "dbus/connection_impl.hpp"
#include "dbus/message_impl.hpp"
#include "dbus/serial_impl.hpp"
#include "dbus/standard_interfaces_impl.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"

namespace qor_platform_linux::detail {
namespace {

constexpr std::string_view kTarget = "qor_platform_linux";
// The largest call an exported object takes. The program's objects need a few kilobytes; a body
// decoded into values costs many times its bytes, so a larger call is refused from its header.
constexpr std::size_t kMaxObjectCallBytes = 256 * 1024;

// Runs `body`, containing anything it throws except an allocation failure. False when it threw.
// `what` names the code in the log line; `subject`, when given, follows it.
template <class F>
bool run_contained(std::string_view what, std::string_view subject, F&& body) {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    qor::log(qor::Level::Error, kTarget, "{}{} panicked and was contained: {}", what, subject,
             qor::panic_text(std::current_exception(), "<non-string panic>"));
    return false;
  }
}

ObjectHandler find_object(ConnectionRecord& record, std::string_view path) {
  std::lock_guard lock(record.state_mutex);
  auto found = record.state.objects.find(path);
  return found == record.state.objects.end() ? ObjectHandler() : found->second;
}

// The reply of an exported object or of the standard interfaces; nothing when the call's body
// does not parse (the call is then dropped).
std::optional<ObjectReply> answer(const std::shared_ptr<ConnectionRecord>& record,
                                  std::span<const std::uint8_t> frame, MessageHead& head) {
  const DbusMessage& call = head.message;
  const std::string path = call.path.value_or("");
  const std::string member = call.member.value_or("");
  if (call.interface == kPeerInterface) return peer_reply(member);
  bool introspect =
      member == "Introspect" && (!call.interface || call.interface == kIntrospectable);

  DbusConnection connection = ConnectionAccess::weak(record);
  ObjectHandler handler = find_object(*record, path);
  if (!handler) {
    if (introspect && !connection.child_nodes(path).empty()) {
      return introspection_reply(connection, path);
    }
    return ErrorReply{"org.freedesktop.DBus.Error.UnknownObject",
                      fmt::format("no object at {}", path)};
  }
  if (frame.size() > kMaxObjectCallBytes) {
    return ErrorReply{"org.freedesktop.DBus.Error.LimitsExceeded",
                      fmt::format("a call of {} bytes to {}, more than the {} allowed",
                                  frame.size(), path, kMaxObjectCallBytes)};
  }
  if (!parse_body(frame, head).ok()) return std::nullopt;

  IncomingCall incoming{path,           member,      std::move(head.message.body),
                        call.interface, call.sender, std::move(connection)};
  std::optional<ObjectReply> reply;
  bool finished = run_contained("the D-Bus object handler of ", path,
                                [&] { reply = (*handler)(incoming); });
  if (!finished) {
    return ErrorReply{std::string(kErrorFailed), fmt::format("the object at {} failed", path)};
  }
  if (const auto* error = std::get_if<ErrorReply>(&*reply);
      error != nullptr && error->name == kErrorUnknownMethod && introspect) {
    return introspection_reply(incoming.connection, path);
  }
  return reply;
}

// Builds the reply once; one that cannot be built is replaced by the Failed error.
void send_reply(ConnectionRecord& record, const DbusMessage& call, ObjectReply reply) {
  DbusMessage message;
  if (auto* error = std::get_if<ErrorReply>(&reply)) {
    message = new_error_reply(call, error->name, error->message);
  } else {
    message = new_method_return(call, std::move(std::get<std::vector<DbusValue>>(reply)));
  }
  message.serial = next_serial(record.serial);
  auto bytes = build_message(message);
  if (!bytes.ok()) {
    DbusMessage failed = new_error_reply(
        call, kErrorFailed, fmt::format("reply could not be sent: {}", bytes.error().to_text()));
    failed.serial = message.serial;
    bytes = build_message(failed);
    if (!bytes.ok()) return;
  }
  // The reader thread never waits for the socket; a failure closes the connection itself.
  (void)send_frame(record, std::move(bytes).value(), Clock::now());
}

void answer_call(const std::shared_ptr<ConnectionRecord>& record,
                 std::span<const std::uint8_t> frame, MessageHead& head) {
  auto reply = answer(record, frame, head);
  if (!reply || (head.message.flags & kNoReplyExpected)) return;
  send_reply(*record, head.message, std::move(*reply));
}

void deliver_reply(ConnectionRecord& record, std::span<const std::uint8_t> frame,
                   MessageHead& head) {
  const auto reply_serial = head.message.reply_serial;
  if (!reply_serial) return;
  {
    std::lock_guard lock(record.state_mutex);
    if (!record.state.pending.contains(*reply_serial)) return;
  }
  if (!parse_body(frame, head).ok()) return;
  std::optional<qor::OneShotSender<DbusMessage>> sender;
  {
    std::lock_guard lock(record.state_mutex);
    auto found = record.state.pending.find(*reply_serial);
    if (found == record.state.pending.end()) return;
    sender.emplace(std::move(found->second));
    record.state.pending.erase(found);
  }
  (void)sender->send(std::move(head.message));
}

void deliver_signal(const std::shared_ptr<ConnectionRecord>& record,
                    std::span<const std::uint8_t> frame, MessageHead& head) {
  std::vector<SignalHandler> handlers;
  {
    std::lock_guard lock(record->state_mutex);
    for (const auto& entry : record->state.matches) {
      if (match_rule_matches(entry.rule, head.message)) handlers.push_back(entry.handler);
    }
  }
  if (handlers.empty() || !parse_body(frame, head).ok()) return;
  DbusConnection connection = ConnectionAccess::weak(record);
  for (const SignalHandler& handler : handlers) {
    run_contained("a D-Bus signal handler", {}, [&] { (*handler)(connection, head.message); });
  }
}

}  // namespace

bool is_reply_frame(std::span<const std::uint8_t> frame) noexcept {
  // The type byte on the wire is the message type plus 1.
  if (frame.size() < 2) return false;
  const std::uint8_t type = frame[1];
  return type == static_cast<std::uint8_t>(MessageType::MethodReturn) + 1 ||
         type == static_cast<std::uint8_t>(MessageType::Error) + 1;
}

void route_frame(const std::shared_ptr<ConnectionRecord>& record,
                 std::span<const std::uint8_t> frame) {
  auto head = parse_head(frame);
  if (!head.ok()) return;  // a message that frames but does not parse is skipped
  switch (head.value().message.message_type) {
    case MessageType::MethodReturn:
    case MessageType::Error:
      deliver_reply(*record, frame, head.value());
      return;
    case MessageType::Signal:
      deliver_signal(record, frame, head.value());
      return;
    case MessageType::MethodCall:
      answer_call(record, frame, head.value());
      return;
  }
}

}  // namespace qor_platform_linux::detail
