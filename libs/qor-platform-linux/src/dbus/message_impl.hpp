#pragma once

// Parsing a message in two steps, so that the reader thread can route on the header and read
// the body only when someone takes the message.

#include <span>
#include <string>

#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux::detail {

// Codes of the header fields.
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

struct MessageHead {
  DbusMessage message;    // every field but the body
  std::string signature;  // the body's signature, empty when there is none
  std::size_t body_start = 0;
  bool big_endian = false;
};

// Steps 1 to 5 of parsing: the fixed header, the header fields and the body length.
DbusResult<MessageHead> parse_head(std::span<const std::uint8_t> bytes);
// The rest: the body values into head.message.body.
DbusResult<qor::Unit> parse_body(std::span<const std::uint8_t> bytes, MessageHead& head);

}  // namespace qor_platform_linux::detail
