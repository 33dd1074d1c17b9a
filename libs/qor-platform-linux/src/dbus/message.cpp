// Building the bytes of one message and parsing them back into a record.

#include <fmt/format.h>

#include "dbus/message_impl.hpp"
#include "qor_platform_linux/dbus_connection.hpp"
#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux {
namespace {

template <class T>
DbusResult<T> protocol_failure(std::string text) {
  return DbusResult<T>::failure(DbusError::protocol(std::move(text)));
}

enum FieldCode : std::uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kErrorName = 4,
  kReplySerial = 5,
  kDestination = 6,
  kSender = 7,
  kSignature = 8,
  kUnixFds = 9,
};

std::optional<std::string> required_fields_missing(const DbusMessage& message) {
  switch (message.message_type) {
    case MessageType::MethodCall:
      if (!message.path) return "a path";
      if (!message.member) return "a member";
      return std::nullopt;
    case MessageType::MethodReturn:
      if (!message.reply_serial) return "a reply serial";
      return std::nullopt;
    case MessageType::Error:
      if (!message.error_name || !message.reply_serial) return "an error name and reply serial";
      return std::nullopt;
    case MessageType::Signal:
      if (!message.path || !message.interface || !message.member) {
        return "a path, interface and member";
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> invalid_field(const DbusMessage& message) {
  if (message.path && !is_valid_object_path(*message.path)) {
    return fmt::format("invalid object path {}", *message.path);
  }
  if (message.interface && !is_valid_interface_name(*message.interface)) {
    return fmt::format("invalid interface name {}", *message.interface);
  }
  if (message.error_name && !is_valid_interface_name(*message.error_name)) {
    return fmt::format("invalid error name {}", *message.error_name);
  }
  if (message.member && !is_valid_member_name(*message.member)) {
    return fmt::format("invalid member name {}", *message.member);
  }
  if (message.destination && !is_valid_bus_name(*message.destination)) {
    return fmt::format("invalid bus name {}", *message.destination);
  }
  return std::nullopt;
}

void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at, bool big_endian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t shift = big_endian ? 8 * (3 - i) : 8 * i;
    value |= static_cast<std::uint32_t>(bytes[at + i]) << shift;
  }
  return value;
}

// Fills one field of `message` from a header entry; entries of other shapes are skipped.
DbusResult<qor::Unit> apply_header_field(const DbusValue& entry, DbusMessage& message,
                                         std::optional<std::string>& signature) {
  const auto* fields = struct_fields(entry);
  if (fields == nullptr || fields->size() != 2) return qor::Unit{};
  const auto* code = (*fields)[0].get_if<std::uint8_t>();
  const auto* variant = (*fields)[1].get_if<DbusVariant>();
  if (code == nullptr || variant == nullptr) return qor::Unit{};
  const DbusValue& held = *variant->value;
  if (*code == kReplySerial || *code == kUnixFds) {
    const auto* number = held.get_if<std::uint32_t>();
    if (number == nullptr) return qor::Unit{};
    if (*code == kReplySerial) {
      message.reply_serial = *number;
    } else if (*number != 0) {
      return protocol_failure<qor::Unit>("unix fds were not negotiated");
    }
    return qor::Unit{};
  }
  std::optional<std::string>* slot = nullptr;
  switch (*code) {
    case kPath:
      slot = &message.path;
      break;
    case kInterface:
      slot = &message.interface;
      break;
    case kMember:
      slot = &message.member;
      break;
    case kErrorName:
      slot = &message.error_name;
      break;
    case kDestination:
      slot = &message.destination;
      break;
    case kSender:
      slot = &message.sender;
      break;
    case kSignature:
      slot = &signature;
      break;
    default:
      return qor::Unit{};
  }
  if (auto text = value_as_string(held)) *slot = std::move(text);
  return qor::Unit{};
}

}  // namespace

std::string_view message_type_name(MessageType type) noexcept {
  switch (type) {
    case MessageType::MethodCall:
      return "MethodCall";
    case MessageType::MethodReturn:
      return "MethodReturn";
    case MessageType::Error:
      return "Error";
    case MessageType::Signal:
      return "Signal";
  }
  return "";
}

DbusMessage new_method_call(std::string_view destination, std::string_view path,
                            std::string_view interface, std::string_view member,
                            std::vector<DbusValue> body) {
  DbusMessage message;
  message.message_type = MessageType::MethodCall;
  message.destination = std::string(destination);
  message.path = std::string(path);
  message.interface = std::string(interface);
  message.member = std::string(member);
  message.body = std::move(body);
  return message;
}

DbusMessage new_signal_message(std::string_view path, std::string_view interface,
                               std::string_view member, std::vector<DbusValue> body) {
  DbusMessage message;
  message.message_type = MessageType::Signal;
  message.path = std::string(path);
  message.interface = std::string(interface);
  message.member = std::string(member);
  message.body = std::move(body);
  return message;
}

DbusMessage new_error_reply(const DbusMessage& call, std::string_view error_name,
                            std::string_view text) {
  DbusMessage message;
  message.message_type = MessageType::Error;
  message.flags = kNoReplyExpected;
  message.error_name = std::string(error_name);
  message.reply_serial = call.serial;
  message.destination = call.sender;
  message.body.push_back(string_value(text));
  return message;
}

DbusMessage new_method_return(const DbusMessage& call, std::vector<DbusValue> values) {
  DbusMessage message;
  message.message_type = MessageType::MethodReturn;
  message.flags = kNoReplyExpected;
  message.reply_serial = call.serial;
  message.destination = call.sender;
  message.body = std::move(values);
  return message;
}

ErrorReply unknown_method_error(const IncomingCall& call) {
  return {
      "org.freedesktop.DBus.Error.UnknownMethod",
      fmt::format("no method {}.{} on {}", call.interface.value_or("*"), call.member, call.path)};
}

ErrorReply unknown_property_error(std::string_view name) {
  return {"org.freedesktop.DBus.Error.UnknownProperty", fmt::format("no property {}", name)};
}

ErrorReply error_reply(std::string_view name, std::string_view message) {
  return {std::string(name), std::string(message)};
}

DbusResult<std::vector<std::uint8_t>> build_message(const DbusMessage& message) {
  using R = DbusResult<std::vector<std::uint8_t>>;
  if (auto missing = required_fields_missing(message)) {
    return protocol_failure<std::vector<std::uint8_t>>(
        fmt::format("{} without {}", message_type_name(message.message_type), *missing));
  }
  if (auto invalid = invalid_field(message)) {
    return protocol_failure<std::vector<std::uint8_t>>(*invalid);
  }

  ValueWriter body;
  std::string signature;
  for (const DbusValue& value : message.body) {
    auto written = marshal_value(body, value, 0);
    if (!written.ok()) return R::failure(written.error());
    write_value_signature(value, signature);
  }
  auto checked = check_signature(signature);
  if (!checked.ok()) return R::failure(checked.error());

  std::vector<DbusValue> fields;
  if (message.path) fields.push_back(header_field(kPath, object_path_value(*message.path)));
  if (message.interface) {
    fields.push_back(header_field(kInterface, string_value(*message.interface)));
  }
  if (message.member) fields.push_back(header_field(kMember, string_value(*message.member)));
  if (message.error_name) {
    fields.push_back(header_field(kErrorName, string_value(*message.error_name)));
  }
  if (message.reply_serial) {
    fields.push_back(header_field(kReplySerial, DbusValue(*message.reply_serial)));
  }
  if (message.destination) {
    fields.push_back(header_field(kDestination, string_value(*message.destination)));
  }
  if (message.sender) fields.push_back(header_field(kSender, string_value(*message.sender)));
  if (!signature.empty()) fields.push_back(header_field(kSignature, signature_value(signature)));

  ValueWriter out;
  out.bytes = {'l', static_cast<std::uint8_t>(static_cast<std::uint8_t>(message.message_type) + 1),
               message.flags, 1};
  if (body.bytes.size() > 0xFFFF'FFFFull)
    return protocol_failure<std::vector<std::uint8_t>>("body too long");
  put_u32(out.bytes, static_cast<std::uint32_t>(body.bytes.size()));
  put_u32(out.bytes, message.serial);
  auto header = marshal_value(out, array_value("(yv)", std::move(fields)), 0);
  if (!header.ok()) return R::failure(header.error());
  out.pad_to(8);
  if (std::uint64_t{out.bytes.size()} + body.bytes.size() > kMaxMessageBytes) {
    return protocol_failure<std::vector<std::uint8_t>>("message longer than 128 MiB");
  }
  out.bytes.insert(out.bytes.end(), body.bytes.begin(), body.bytes.end());
  return std::move(out.bytes);
}

namespace detail {

DbusResult<MessageHead> parse_head(std::span<const std::uint8_t> bytes) {
  using R = DbusResult<MessageHead>;
  if (bytes.empty() || (bytes[0] != 'l' && bytes[0] != 'B')) {
    return protocol_failure<MessageHead>("unknown byte order mark");
  }
  if (bytes.size() < 4) return protocol_failure<MessageHead>("message truncated");
  if (bytes[1] < 1 || bytes[1] > 4) {
    return protocol_failure<MessageHead>(fmt::format("unknown message type {}", bytes[1]));
  }
  if (bytes[3] != 1) {
    return protocol_failure<MessageHead>(fmt::format("unsupported protocol version {}", bytes[3]));
  }
  MessageHead head;
  DbusMessage& message = head.message;
  message.message_type = static_cast<MessageType>(bytes[1] - 1);
  message.flags = bytes[2];
  head.big_endian = bytes[0] == 'B';

  ValueReader reader{bytes, 4, head.big_endian};
  auto body_length = unmarshal_value(reader, "u", 0);
  if (!body_length.ok()) return R::failure(body_length.error());
  auto serial = unmarshal_value(reader, "u", 0);
  if (!serial.ok()) return R::failure(serial.error());
  message.serial = *serial.value().get_if<std::uint32_t>();

  auto fields = unmarshal_value(reader, "a(yv)", 0);
  if (!fields.ok()) return R::failure(fields.error());
  std::optional<std::string> signature;
  for (const DbusValue& entry : *array_items(fields.value())) {
    auto applied = apply_header_field(entry, message, signature);
    if (!applied.ok()) return R::failure(applied.error());
  }
  head.signature = signature.value_or("");

  std::size_t body_start = (reader.pos + 7) / 8 * 8;
  if (body_start > bytes.size()) {
    return protocol_failure<MessageHead>("message truncated in padding");
  }
  head.body_start = body_start;
  std::uint32_t announced = *body_length.value().get_if<std::uint32_t>();
  if (bytes.size() - body_start != announced) {
    return protocol_failure<MessageHead>("body length does not match the header");
  }
  return head;
}

DbusResult<qor::Unit> parse_body(std::span<const std::uint8_t> bytes, MessageHead& head) {
  using R = DbusResult<qor::Unit>;
  ValueReader reader{bytes, head.body_start, head.big_endian};
  std::string_view types = head.signature;
  while (!types.empty()) {
    auto split = split_first_type(types);
    if (!split.ok()) return R::failure(split.error());
    auto value = unmarshal_value(reader, split.value().first, 0);
    if (!value.ok()) return R::failure(value.error());
    head.message.body.push_back(std::move(value).value());
    types = split.value().second;
  }
  if (reader.pos != bytes.size())
    return protocol_failure<qor::Unit>("body shorter than its length");
  return qor::Unit{};
}

}  // namespace detail

DbusResult<DbusMessage> parse_message(std::span<const std::uint8_t> bytes) {
  using R = DbusResult<DbusMessage>;
  auto head = detail::parse_head(bytes);
  if (!head.ok()) return R::failure(head.error());
  auto body = detail::parse_body(bytes, head.value());
  if (!body.ok()) return R::failure(body.error());
  return std::move(head.value().message);
}

DbusResult<std::uint64_t> framed_length(std::span<const std::uint8_t, 16> head) {
  using R = DbusResult<std::uint64_t>;
  if (head[0] != 'l' && head[0] != 'B') return R::failure(DbusError::io("unknown byte order mark"));
  bool big_endian = head[0] == 'B';
  std::uint64_t body = u32_at(head, 4, big_endian);
  std::uint64_t fields = u32_at(head, 12, big_endian);
  std::uint64_t total = 16 + (fields + 7) / 8 * 8 + body;
  if (body > kMaxMessageBytes || fields > kMaxMessageBytes || total > kMaxMessageBytes) {
    return R::failure(DbusError::io("message too long"));
  }
  return total;
}

}  // namespace qor_platform_linux
