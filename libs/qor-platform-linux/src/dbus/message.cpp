// The message record's constructors, and parsing the bytes of one message into a record.

#include <fmt/format.h>

#include "dbus/message_impl.hpp"
#include "dbus/value_reader_impl.hpp"
#include "qor_platform_linux/dbus_connection.hpp"
#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux {
namespace {

using enum detail::FieldCode;

template <class T>
DbusResult<T> protocol_failure(std::string text) {
  return DbusResult<T>::failure(DbusError::protocol(std::move(text)));
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at, bool big_endian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t shift = big_endian ? 8 * (3 - i) : 8 * i;
    value |= static_cast<std::uint32_t>(bytes[at + i]) << shift;
  }
  return value;
}

// The text field of `message` that header code `code` fills, or nothing for other codes.
std::optional<std::string>* text_slot(std::uint8_t code, DbusMessage& message,
                                      std::optional<std::string>& signature) {
  switch (code) {
    case kPath:
      return &message.path;
    case kInterface:
      return &message.interface;
    case kMember:
      return &message.member;
    case kErrorName:
      return &message.error_name;
    case kDestination:
      return &message.destination;
    case kSender:
      return &message.sender;
    case kSignature:
      return &signature;
    default:
      return nullptr;
  }
}

// A number field (reply serial, unix fds) takes a UINT32 held directly by the variant.
DbusResult<qor::Unit> apply_number_field(std::uint8_t code, std::uint32_t number,
                                         DbusMessage& message) {
  if (code == kReplySerial) {
    message.reply_serial = number;
  } else if (code == kUnixFds && number != 0) {
    return protocol_failure<qor::Unit>("unix fds were not negotiated");
  }
  return qor::Unit{};
}

// One (yv) entry: the common shapes are read where they stand, anything else as a value.
DbusResult<qor::Unit> read_header_field(ValueReader& reader, DbusMessage& message,
                                        std::optional<std::string>& signature) {
  using R = DbusResult<qor::Unit>;
  if (!detail::align(reader, 8)) return protocol_failure<qor::Unit>("message truncated in padding");
  if (reader.pos >= reader.bytes.size()) return protocol_failure<qor::Unit>("message truncated");
  std::uint8_t code = reader.bytes[reader.pos++];
  auto type = detail::take_variant_signature(reader);
  if (!type.ok()) return R::failure(type.error());
  std::optional<std::string>* slot = text_slot(code, message, signature);
  const std::string_view held = type.value();
  if (held == "s" || held == "o") {
    auto text = detail::take_text(reader);
    if (!text.ok()) return R::failure(text.error());
    if (held == "o" && !is_valid_object_path(text.value())) {
      return protocol_failure<qor::Unit>(fmt::format("invalid object path {}", text.value()));
    }
    if (slot != nullptr) *slot = std::string(text.value());
    return qor::Unit{};
  }
  if (held == "u") {
    auto number = detail::take<std::uint32_t>(reader);
    if (!number.ok()) return R::failure(number.error());
    return apply_number_field(code, number.value(), message);
  }
  // The field array sits at depth 0, its entries at 1, their variants at 2.
  auto value = unmarshal_value(reader, held, 3);
  if (!value.ok()) return R::failure(value.error());
  if (slot != nullptr) {
    if (auto text = value_as_string(value.value())) *slot = std::move(text);
  }
  return qor::Unit{};
}

// The header-field array, "a(yv)", read without building a tree of values.
DbusResult<qor::Unit> read_header_fields(ValueReader& reader, DbusMessage& message,
                                         std::optional<std::string>& signature) {
  using R = DbusResult<qor::Unit>;
  auto length = detail::take<std::uint32_t>(reader);
  if (!length.ok()) return R::failure(length.error());
  if (length.value() > kMaxArrayBytes)
    return protocol_failure<qor::Unit>("array longer than 64 MiB");
  if (!detail::align(reader, 8)) return protocol_failure<qor::Unit>("message truncated in padding");
  std::uint64_t end = std::uint64_t{reader.pos} + length.value();
  if (end > reader.bytes.size()) return protocol_failure<qor::Unit>("array runs past the message");
  while (reader.pos < end) {
    auto field = read_header_field(reader, message, signature);
    if (!field.ok()) return field;
    if (reader.pos > end)
      return protocol_failure<qor::Unit>("array items overrun the array length");
  }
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
  auto body_length = detail::take<std::uint32_t>(reader);
  if (!body_length.ok()) return R::failure(body_length.error());
  auto serial = detail::take<std::uint32_t>(reader);
  if (!serial.ok()) return R::failure(serial.error());
  message.serial = serial.value();

  std::optional<std::string> signature;
  auto fields = read_header_fields(reader, message, signature);
  if (!fields.ok()) return R::failure(fields.error());
  head.signature = signature.value_or("");

  std::size_t body_start = (reader.pos + 7) / 8 * 8;
  if (body_start > bytes.size()) {
    return protocol_failure<MessageHead>("message truncated in padding");
  }
  head.body_start = body_start;
  std::uint32_t announced = body_length.value();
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
