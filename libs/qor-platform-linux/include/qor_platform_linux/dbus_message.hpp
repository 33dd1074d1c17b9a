#pragma once

// One D-Bus message: the record, its constructors, and its bytes on the wire.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {

// On the wire the type byte is this value plus 1.
enum class MessageType : std::uint8_t { MethodCall = 0, MethodReturn = 1, Error = 2, Signal = 3 };

std::string_view message_type_name(MessageType type) noexcept;

inline constexpr std::uint8_t kNoReplyExpected = 0x01;

struct DbusMessage {
  std::vector<DbusValue> body;
  std::optional<std::string> path;
  std::optional<std::string> interface;
  std::optional<std::string> member;
  std::optional<std::string> error_name;
  std::optional<std::string> destination;
  std::optional<std::string> sender;
  std::optional<std::uint32_t> reply_serial;
  std::uint32_t serial = 0;
  MessageType message_type = MessageType::MethodCall;
  std::uint8_t flags = 0;

  friend bool operator==(const DbusMessage&, const DbusMessage&) = default;
};

// What an object handler returns to answer a call with an error.
struct ErrorReply {
  std::string name;
  std::string message;
  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

struct IncomingCall;

DbusMessage new_method_call(std::string_view destination, std::string_view path,
                            std::string_view interface, std::string_view member,
                            std::vector<DbusValue> body);
DbusMessage new_signal_message(std::string_view path, std::string_view interface,
                               std::string_view member, std::vector<DbusValue> body);
DbusMessage new_error_reply(const DbusMessage& call, std::string_view error_name,
                            std::string_view message);
// The method return that answers `call` with `values`.
DbusMessage new_method_return(const DbusMessage& call, std::vector<DbusValue> values);

ErrorReply unknown_method_error(const IncomingCall& call);
ErrorReply unknown_property_error(std::string_view name);
ErrorReply error_reply(std::string_view name, std::string_view message);

DbusResult<std::vector<std::uint8_t>> build_message(const DbusMessage& message);
DbusResult<DbusMessage> parse_message(std::span<const std::uint8_t> bytes);

// The total length a message announces in its first 16 bytes (16, the header-field array
// rounded up to 8, the body), computed without overflow. Refused ("message too long") when
// either length or the total exceeds 128 MiB, and ("unknown byte order mark") for a bad mark.
DbusResult<std::uint64_t> framed_length(std::span<const std::uint8_t, 16> head);

}  // namespace qor_platform_linux
