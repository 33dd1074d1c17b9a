// Building the bytes of one message straight into one buffer: the fixed header, the header
// fields written as they stand (no tree of values), then the body after them.

#include <fmt/format.h>

#include "dbus/message_impl.hpp"
#include "dbus/value_writer_impl.hpp"
#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux {
namespace {

using detail::FieldCode;
using enum detail::FieldCode;
using Built = DbusResult<std::vector<std::uint8_t>>;

// Turns a DbusMessage into the little-endian wire bytes of one message, or into an error.
// build_message checks the required fields and the spelling of names before it writes anything.
// The fixed header, header fields, padding and body then grow in one shared ValueWriter, and
// lengths are patched into zeroed slots once the parts they measure exist. The put_ helpers append
// at the end of that buffer, so the order of calls is the order on the wire.
Built protocol_failure(std::string text) {
  return Built::failure(DbusError::protocol(std::move(text)));
}

// Looks only at presence, by message type; how a name is spelled is left to invalid_field, which
// runs next.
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

// Absent fields pass, and the first bad one decides the text. The sender is left out here, so
// build_message has to check it before writing it.
std::optional<std::string> invalid_field(const DbusMessage& message) {
  if (message.path && !is_valid_object_path(*message.path)) {
    return fmt::format("invalid object path {}", *message.path);
  }
  if (message.interface && !is_valid_interface_name(*message.interface)) {
    return fmt::format("invalid interface name {}", *message.interface);
  }
  // Error names follow the same rules as interface names, hence the shared check.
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

// Overwrites four bytes that must already exist, lowest byte first: 0x0102 becomes 02 01 00 00.
void put_u32_at(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The start of one (yv) entry: the code and the variant's one-letter signature.
void put_field_head(ValueWriter& out, FieldCode code, char type) {
  // Entries are structs and start on an 8-byte boundary. With four bytes of head, the value begins
  // at a multiple of 4, so a string's length or a u32 needs no padding.
  std::size_t at = detail::grow(out, 8, 4);
  out.bytes[at] = code;
  out.bytes[at + 1] = 1;
  out.bytes[at + 2] = static_cast<std::uint8_t>(type);
  out.bytes[at + 3] = 0;
}

// An absent text writes no entry at all. A present one must have been checked by the caller.
void put_text_field(ValueWriter& out, FieldCode code, char type,
                    const std::optional<std::string>& text) {
  if (!text) return;
  put_field_head(out, code, type);
  detail::put_checked_string(out, *text);
}

}  // namespace

Built build_message(const DbusMessage& message) {
  if (auto missing = required_fields_missing(message)) {
    return protocol_failure(
        fmt::format("{} without {}", message_type_name(message.message_type), *missing));
  }
  if (auto invalid = invalid_field(message)) return protocol_failure(*invalid);

  std::string signature;
  for (const DbusValue& value : message.body) write_value_signature(value, signature);
  // The result is kept, not returned, because an error from marshalling a body value is reported
  // ahead of it.
  auto signature_checked = check_signature(signature);

  ValueWriter out;
  out.bytes.reserve(256);
  // Twelve bytes of fixed header plus the four-byte length of the fields array. The slots at 4 and
  // 12 stay zero until the lengths are known.
  out.bytes.assign(16, 0);
  out.bytes[0] = 'l';
  // The wire type is the enum's value plus one, so reordering MessageType would change the bytes
  // sent.
  out.bytes[1] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(message.message_type) + 1);
  out.bytes[2] = message.flags;
  out.bytes[3] = 1;
  put_u32_at(out.bytes, 8, message.serial);

  // Checked names are valid texts already; the sender is not checked, so its text may fail here.
  // Such a failure is reported after the body's, as the body comes first in the checks.
  std::optional<std::string> header_error;
  put_text_field(out, kPath, 'o', message.path);
  put_text_field(out, kInterface, 's', message.interface);
  put_text_field(out, kMember, 's', message.member);
  put_text_field(out, kErrorName, 's', message.error_name);
  if (message.reply_serial) {
    put_field_head(out, kReplySerial, 'u');
    detail::put_number(out, *message.reply_serial);
  }
  put_text_field(out, kDestination, 's', message.destination);
  if (message.sender) {
    if (auto error = detail::string_error(*message.sender)) {
      header_error = std::string(*error);
    } else {
      put_text_field(out, kSender, 's', message.sender);
    }
  }
  // An empty body has no signature field. A refused signature is not written either, and the call
  // fails further down.
  if (signature_checked.ok() && !signature.empty()) {
    put_field_head(out, kSignature, 'g');
    detail::put_checked_signature(out, signature);
  }
  // Must be taken before the padding, which the length does not count: if the fields end at byte
  // 27, the length is 11 and the body starts at 32.
  std::size_t fields_length = out.bytes.size() - 16;
  if (!header_error && fields_length > kMaxArrayBytes) header_error = "array longer than 64 MiB";
  // An oversized length may be cut by the cast, but header_error is then set and the buffer is
  // never returned.
  put_u32_at(out.bytes, 12, static_cast<std::uint32_t>(fields_length));
  out.pad_to(8);

  std::size_t body_start = out.bytes.size();
  for (const DbusValue& value : message.body) {
    auto written = marshal_value(out, value, 0);
    if (!written.ok()) return Built::failure(written.error());
  }
  if (!signature_checked.ok()) return Built::failure(signature_checked.error());
  std::size_t body_length = out.bytes.size() - body_start;
  // Keeps the cast to 32 bits below from cutting the length.
  if (body_length > 0xFFFF'FFFFull) return protocol_failure("body too long");
  if (header_error) return protocol_failure(*header_error);
  if (out.bytes.size() > kMaxMessageBytes) return protocol_failure("message longer than 128 MiB");
  put_u32_at(out.bytes, 4, static_cast<std::uint32_t>(body_length));
  // The move is spelled out because a member of a local is not moved implicitly on return; without
  // it the whole message would be copied.
  return std::move(out.bytes);
}

}  // namespace qor_platform_linux
