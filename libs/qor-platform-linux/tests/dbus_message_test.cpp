/*
 * Checks the message encoder and parser in memory, with no bus running. RawWriter and raw_message
 * assemble wire bytes by hand, which serve as the expected output of build_message and as input
 * for parse_message, including damaged input. build_error and parse_error turn a result into one
 * string, so that tables of cases can compare texts. The later tests cover the length computed
 * from a message's first 16 bytes, error texts, serial numbers and match rules.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dbus/serial_impl.hpp"
#include "qor_platform_linux/dbus_connection.hpp"
#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux::dbus_message_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes message bytes by hand, in either byte order, so that the tests do not lean on the
// encoder they check.
struct RawWriter {
  bool big_endian = false;
  Bytes bytes;

  // Alignment counts from the start of this writer. A body written in a writer of its own still
  // lines up, because raw_message places it at a multiple of 8.
  void pad(std::size_t alignment) {
    while (bytes.size() % alignment) bytes.push_back(0);
  }
  void u8(std::uint8_t value) { bytes.push_back(value); }
  void u32(std::uint32_t value) {
    pad(4);
    for (int i = 0; i < 4; ++i) {
      // 0x01020304 in big-endian order starts with shift 24 and writes 01 02 03 04; in
      // little-endian order it starts with shift 0 and writes 04 03 02 01.
      int shift = big_endian ? 8 * (3 - i) : 8 * i;
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  // The length leaves out the closing NUL: "/a" becomes 2, 0, 0, 0, '/', 'a', 0 in little-endian
  // order.
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
  }
  // Unlike text, the length is a single byte, so no padding is needed and the byte order does not
  // matter.
  void signature(std::string_view value) {
    u8(static_cast<std::uint8_t>(value.size()));
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
  }
  // One header entry whose variant holds a string-like value of type `code`.
  void text_field(std::uint8_t field, char code, std::string_view value) {
    // Padding goes before an entry, never after it, so the last entry ends without padding and the
    // array length does not count any.
    pad(8);
    u8(field);
    signature(std::string(1, code));
    if (code == 'g') {
      signature(value);
    } else {
      text(value);
    }
  }
  // The field byte and the signature of "u" take four bytes together, so the number is already
  // aligned and the entry is exactly 8 bytes long.
  void u32_field(std::uint8_t field, std::uint32_t value) {
    pad(8);
    u8(field);
    signature("u");
    u32(value);
  }
  // Overwrites four bytes already written, without padding or growing; raw_message uses it to fill
  // in a length known only later.
  void set_u32(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      int shift = big_endian ? 8 * (3 - i) : 8 * i;
      bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
  }
};

// A whole message: fixed header, the fields written by `fields`, padding, then `body`.
template <class F>
Bytes raw_message(bool big_endian, std::uint8_t type, std::uint32_t serial, F&& fields,
                  const Bytes& body = {}) {
  RawWriter w{big_endian, {}};
  w.u8(big_endian ? 'B' : 'l');
  w.u8(type);
  w.u8(0);
  w.u8(1);
  w.u32(static_cast<std::uint32_t>(body.size()));
  w.u32(serial);
  // Holds the place of the field array's length, at offset 12, until the fields have been written.
  w.u32(0);
  fields(w);
  // Must come before the padding, which the array length does not include. For Hello the fields
  // end at byte 125, giving 125 - 16 = 109, and the padding then takes the header to 128.
  w.set_u32(12, static_cast<std::uint32_t>(w.bytes.size() - 16));
  w.pad(8);
  w.bytes.insert(w.bytes.end(), body.begin(), body.end());
  return w.bytes;
}

// The entries stand in the order in which build_message writes them, since the two results are
// compared byte for byte.
Bytes hello_bytes(bool big_endian) {
  return raw_message(big_endian, 1, 1, [](RawWriter& w) {
    w.text_field(1, 'o', "/org/freedesktop/DBus");
    w.text_field(2, 's', "org.freedesktop.DBus");
    w.text_field(3, 's', "Hello");
    w.text_field(6, 's', "org.freedesktop.DBus");
  });
}

// The record that hello_bytes spells out; the serial is set by hand to match the 1 written there.
DbusMessage hello_message() {
  DbusMessage hello = new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "Hello", {});
  hello.serial = 1;
  return hello;
}

// Success reads "ok", so one string comparison covers both outcomes.
std::string build_error(const DbusMessage& message) {
  auto bytes = build_message(message);
  return bytes.ok() ? "ok" : bytes.error().text;
}

std::string parse_error(const Bytes& bytes) {
  auto message = parse_message(bytes);
  return message.ok() ? "ok" : message.error().text;
}

TEST(DbusMessageBuild, HelloIsTheFixedBytes) {
  auto bytes = build_message(hello_message());
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value().size(), 128u);
  EXPECT_EQ(bytes.value(), hello_bytes(false));
  // Each string entry has 8 bytes before its text and a NUL after it. Path: 8 + 21 + 1 = 30,
  // padded to 32; interface: 29, padded to 32; member: 14, padded to 16; destination: 29, not
  // padded. Together that is 109.
  EXPECT_EQ(bytes.value()[12], 109);  // header-field array length
  EXPECT_EQ(bytes.value()[8], 1);     // serial
  // Byte for byte: fixed header, then path, interface, member and destination, each entry
  // starting on an 8-byte boundary.
  std::string hex;
  for (std::uint8_t byte : bytes.value()) hex += fmt::format("{:02x}", byte);
  EXPECT_EQ(hex,
            "6c010001"
            "00000000"
            "01000000"
            "6d000000"
            "01016f00"
            "15000000"
            "2f6f72672f667265656465736b746f702f44427573"
            "00"
            "0000"
            "02017300"
            "14000000"
            "6f72672e667265656465736b746f702e44427573"
            "00"
            "000000"
            "03017300"
            "05000000"
            "48656c6c6f"
            "00"
            "0000"
            "06017300"
            "14000000"
            "6f72672e667265656465736b746f702e44427573"
            "00"
            "000000");
}

TEST(DbusMessageBuild, BodyAndSignatureField) {
  DbusMessage signal = new_signal_message("/a", "org.x", "Changed",
                                          {string_value("hi"), DbusValue(std::uint32_t{7})});
  signal.serial = 9;
  // In the body, "hi" takes 4 + 2 + 1 = 7 bytes, so one zero byte follows before the number 7 can
  // start at offset 8.
  Bytes expected = raw_message(
      false, 4, 9,
      [](RawWriter& w) {
        w.text_field(1, 'o', "/a");
        w.text_field(2, 's', "org.x");
        w.text_field(3, 's', "Changed");
        w.text_field(8, 'g', "su");
      },
      Bytes{2, 0, 0, 0, 'h', 'i', 0, 0, 7, 0, 0, 0});
  auto bytes = build_message(signal);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), expected);

  // Reading the bytes back must give an equal record, so nothing is lost or added on the way.
  auto back = parse_message(bytes.value());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), signal);
}

TEST(DbusMessageBuild, RequiredAndValidatedFields) {
  // A method call may leave out its interface, while the signal below may not.
  DbusMessage call = new_method_call("org.x", "/p", "org.x", "M", {});
  call.interface.reset();
  EXPECT_EQ(build_error(call), "ok");

  DbusMessage signal = new_signal_message("/p", "org.x", "M", {});
  signal.interface.reset();
  EXPECT_EQ(build_error(signal), "Signal without a path, interface and member");

  DbusMessage error = new_error_reply(call, "org.x.Failed", "no");
  error.reply_serial.reset();
  EXPECT_EQ(build_error(error), "Error without an error name and reply serial");

  // Only the type is set, so the missing reply serial is the one thing to complain about.
  DbusMessage reply;
  reply.message_type = MessageType::MethodReturn;
  EXPECT_EQ(build_error(reply), "MethodReturn without a reply serial");

  DbusMessage no_path = new_method_call("org.x", "/p", "org.x", "M", {});
  no_path.path.reset();
  EXPECT_EQ(build_error(no_path), "MethodCall without a path");

  struct Case {
    DbusMessage message;
    std::string expected;
  };
  // Each message has one fault. "orgx" and "Failed" lack the dot that interface and error names
  // need, and a member must not contain one. The last case has 256 one-byte values and thus a
  // signature of 256 characters, more than its length byte can express.
  const std::vector<Case> cases = {
      {new_method_call("org.x", "/p/", "org.x", "M", {}), "invalid object path /p/"},
      {new_method_call("org.x", "/p", "orgx", "M", {}), "invalid interface name orgx"},
      {new_method_call("org.x", "/p", "org.x", "M.N", {}), "invalid member name M.N"},
      {new_method_call("1org.x", "/p", "org.x", "M", {}), "invalid bus name 1org.x"},
      {new_error_reply(call, "Failed", "x"), "invalid error name Failed"},
      {new_method_call("org.x", "/p", "org.x", "M", {struct_value({})}),
       "a struct needs at least one field"},
      {new_method_call("org.x", "/p", "org.x", "M",
                       std::vector<DbusValue>(256, DbusValue(std::uint8_t{0}))),
       "signature longer than 255 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_error(c.message), c.expected);
}

TEST(DbusMessageBuild, ErrorReplyAndReturnCopyTheCall) {
  DbusMessage call = new_method_call("org.x", "/p", "org.x", "M", {});
  call.serial = 41;
  call.sender = ":1.5";
  DbusMessage error = new_error_reply(call, "org.x.Error.Nope", "why");
  // An error is itself an answer, so the flag tells the receiver not to answer it.
  EXPECT_EQ(error.flags, kNoReplyExpected);
  // The call's serial and sender become the reply serial and the destination; that is how the
  // answer finds its caller.
  EXPECT_EQ(error.reply_serial, 41u);
  EXPECT_EQ(error.destination, ":1.5");
  EXPECT_FALSE(error.path.has_value());
  EXPECT_EQ(error.body, std::vector<DbusValue>{string_value("why")});

  DbusMessage empty;
  empty.message_type = MessageType::MethodReturn;
  empty.reply_serial = 3;
  auto bytes = build_message(empty);
  ASSERT_TRUE(bytes.ok());
  // 16 fixed bytes plus one reply-serial entry (8 bytes): no signature field for an empty body.
  EXPECT_EQ(bytes.value().size(), 24u);
}

TEST(DbusMessageBuild, SizeLimitIsExact) {
  // A string body sized so that the whole message is exactly 128 MiB.
  DbusMessage signal = new_signal_message("/a", "org.x", "Big", {string_value("")});
  auto small = build_message(signal);
  ASSERT_TRUE(small.ok());
  // The size with an empty string is the fixed overhead. The string comes last and nothing is
  // padded after it, so each added character makes the message exactly one byte longer.
  std::size_t fill = kMaxMessageBytes - small.value().size();
  signal.body[0] = string_value(std::string(fill, 'x'));
  auto exact = build_message(signal);
  ASSERT_TRUE(exact.ok()) << exact.error().text;
  EXPECT_EQ(exact.value().size(), kMaxMessageBytes);
  // Lets go of the 128 MiB result before the next large string is built.
  exact.value().clear();
  exact.value().shrink_to_fit();
  // One byte more than the message that was just accepted.
  signal.body[0] = string_value(std::string(fill + 1, 'x'));
  EXPECT_EQ(build_error(signal), "message longer than 128 MiB");
}

TEST(DbusMessageParse, BothByteOrdersGiveTheSameRecord) {
  auto little = parse_message(hello_bytes(false));
  auto big = parse_message(hello_bytes(true));
  ASSERT_TRUE(little.ok());
  ASSERT_TRUE(big.ok()) << big.error().text;
  EXPECT_EQ(little.value(), hello_message());
  EXPECT_EQ(big.value(), little.value());

  // "hé" is three bytes in UTF-8, so the string takes 4 + 3 + 1 = 8 bytes and the number follows
  // without padding. The number's four bytes all differ, so a wrong order would show.
  RawWriter body{true, {}};
  body.text("hé");
  body.u32(0xA0B0C0D0);
  Bytes bytes = raw_message(
      true, 2, 0x01020304,
      [](RawWriter& w) {
        w.u32_field(5, 77);
        w.text_field(8, 'g', "su");
      },
      body.bytes);
  auto reply = parse_message(bytes);
  ASSERT_TRUE(reply.ok()) << reply.error().text;
  EXPECT_EQ(reply.value().message_type, MessageType::MethodReturn);
  EXPECT_EQ(reply.value().serial, 0x01020304u);
  EXPECT_EQ(reply.value().reply_serial, 77u);
  EXPECT_EQ(reply.value().body,
            (std::vector<DbusValue>{string_value("hé"), DbusValue(std::uint32_t{0xA0B0C0D0})}));
}

TEST(DbusMessageParse, LenientHeaderFields) {
  // The parser does not apply the checks of build_message: this path would be refused when
  // building but is passed on when reading.
  Bytes bytes = raw_message(false, 4, 5, [](RawWriter& w) {
    w.text_field(1, 's', "not a path");  // a STRING still gives the path, unvalidated
    w.text_field(2, 's', "org.first");
    w.text_field(2, 's', "org.second");  // the later entry wins
    w.text_field(3, 'g', "y");
    w.text_field(5, 's', "12");        // not a UINT32: reply serial stays absent
    w.text_field(42, 's', "unknown");  // dropped
    w.u32_field(9, 0);                 // no descriptors: accepted
  });
  auto message = parse_message(bytes);
  ASSERT_TRUE(message.ok()) << message.error().text;
  EXPECT_EQ(message.value().path, "not a path");
  EXPECT_EQ(message.value().interface, "org.second");
  EXPECT_EQ(message.value().member, "y");
  EXPECT_FALSE(message.value().reply_serial.has_value());

  // Every count but zero is refused, including values that would be negative as a signed number.
  for (std::uint32_t fds : {1u, 0x80000000u, 0xFFFFFFFFu}) {
    Bytes with_fds = raw_message(false, 4, 5, [fds](RawWriter& w) { w.u32_field(9, fds); });
    EXPECT_EQ(parse_error(with_fds), "unix fds were not negotiated") << fds;
  }
  // A count of the wrong type is ignored like other mistyped fields. The message also shows that a
  // signal without path, interface and member still parses.
  Bytes fds_as_text = raw_message(false, 4, 5, [](RawWriter& w) { w.text_field(9, 's', "1"); });
  EXPECT_EQ(parse_error(fds_as_text), "ok");
}

TEST(DbusMessageParse, RefusedMessages) {
  Bytes hello = hello_bytes(false);
  Bytes bad_type = hello;
  bad_type[1] = 5;
  Bytes bad_version = hello;
  bad_version[3] = 2;
  Bytes long_body = hello;
  // Announces 8 body bytes where none follow, so the announced total of 136 does not fit the 128
  // bytes present.
  long_body[4] = 8;
  Bytes trailing = hello;
  // Here the length byte is raised to match the four extra bytes. The sizes agree, but without a
  // signature field no value uses up the body, which is therefore refused.
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  trailing[4] = 4;
  // The fields end at byte 125 and the body would start at 128, so a cut at 126 falls inside the
  // padding.
  Bytes short_padding(hello.begin(), hello.begin() + 126);
  // The signature promises a four-byte number, but the body has only two bytes.
  Bytes sig_only = raw_message(
      false, 4, 5, [](RawWriter& w) { w.text_field(8, 'g', "u"); }, Bytes{1, 0});

  struct Case {
    Bytes bytes;
    std::string expected;
  };
  // The texts also fix the order of the checks: four bytes with type 0 are refused for their type,
  // not for being too short.
  const std::vector<Case> cases = {
      {{}, "unknown byte order mark"},
      {{'x', 1, 0, 1}, "unknown byte order mark"},
      {{'l', 1}, "message truncated"},
      {{'l', 0, 0, 1}, "unknown message type 0"},
      {bad_type, "unknown message type 5"},
      {bad_version, "unsupported protocol version 2"},
      {long_body, "body length does not match the header"},
      {trailing, "body shorter than its length"},
      {short_padding, "message truncated in padding"},
      {sig_only, "message truncated"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.bytes), c.expected) << c.expected;
}

TEST(DbusFraming, TotalLengthIsComputedWithoutOverflow) {
  // Builds just the fixed start of a message: four single bytes and three numbers, 16 bytes in
  // all, which is everything framed_length gets to see.
  auto head = [](std::uint32_t body, std::uint32_t fields) {
    RawWriter w{false, {'l', 1, 0, 1}};
    w.u32(body);
    w.u32(1);
    w.u32(fields);
    std::array<std::uint8_t, 16> out{};
    std::copy(w.bytes.begin(), w.bytes.end(), out.begin());
    return out;
  };
  // 16 + 109 = 125, rounded up to 128, plus an empty body.
  EXPECT_EQ(framed_length(head(0, 109)).value(), 128u);
  // Three field bytes give 16 + 3 = 19, rounded up to 24, so this body reaches the limit exactly
  // and the next one passes it by one byte.
  EXPECT_EQ(framed_length(head(kMaxMessageBytes - 24, 3)).value(), kMaxMessageBytes);
  EXPECT_EQ(framed_length(head(kMaxMessageBytes - 23, 3)).error(),
            DbusError::io("message too long"));
  // Lengths whose 32-bit sum would wrap to a small number are refused, not read short.
  EXPECT_EQ(framed_length(head(0xFFFFFFF0u, 0x18)).error(), DbusError::io("message too long"));
  // Now the field length is the huge one: in 32 bits 0xFFFFFFF8 + 16 would wrap to 8, and with the
  // 16-byte body the message would seem to be 24 bytes long.
  EXPECT_EQ(framed_length(head(0x10, 0xFFFFFFF8u)).error(), DbusError::io("message too long"));
  std::array<std::uint8_t, 16> bad{'X'};
  EXPECT_EQ(framed_length(bad).error(), DbusError::io("unknown byte order mark"));
}

TEST(DbusErrors, DisplayTexts) {
  struct Case {
    DbusError error;
    std::string expected;
  };
  // A remote error shows the peer's error name instead of a fixed prefix, and drops the colon when
  // there is no message.
  const std::vector<Case> cases = {
      {DbusError::unsupported(), "D-Bus is not available on this platform"},
      {DbusError::no_session_bus("x"), "no session bus: x"},
      {DbusError::io("broken"), "D-Bus socket error: broken"},
      {DbusError::auth("REJECTED"), "D-Bus authentication failed: REJECTED"},
      {DbusError::protocol("message truncated"), "D-Bus protocol error: message truncated"},
      {DbusError::closed(), "D-Bus connection closed"},
      {DbusError::timed_out(), "D-Bus call timed out"},
      {DbusError::handshake_timed_out(), "D-Bus handshake timed out"},
      {DbusError::reader_thread_call(),
       "blocking D-Bus call made from the connection's reader thread"},
      {DbusError::remote("org.x.E", "why"), "org.x.E: why"},
      {DbusError::remote("org.x.E", ""), "org.x.E"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.to_text(), c.expected);
}

// next_serial returns the counter's present value and then advances it. After 4294967295 comes 1,
// because D-Bus does not allow 0 as a serial.
TEST(DbusSerials, WrapPastTheLargestToOne) {
  std::atomic<std::uint32_t> counter{2};
  EXPECT_EQ(detail::next_serial(counter), 2u);
  EXPECT_EQ(detail::next_serial(counter), 3u);
  counter = 4294967295u;
  EXPECT_EQ(detail::next_serial(counter), 4294967295u);
  EXPECT_EQ(detail::next_serial(counter), 1u);
  EXPECT_EQ(detail::next_serial(counter), 2u);
}

TEST(DbusMatchRules, FieldsThatAreSetMustBePresentAndEqual) {
  DbusMessage signal = new_signal_message("/p", "org.x", "Changed", {});
  // A rule with no field set asks for nothing and so matches every message.
  MatchRule any;
  EXPECT_TRUE(match_rule_matches(any, signal));
  MatchRule rule = match_rule_member(match_rule_interface(MatchRule{}, "org.x"), "Changed");
  EXPECT_TRUE(match_rule_matches(rule, signal));
  EXPECT_FALSE(match_rule_matches(match_rule_member(rule, "Other"), signal));
  // The signal has no sender yet, and a missing field does not satisfy a rule that names one. The
  // last check also shows that deriving the "Other" rule left this one unchanged.
  MatchRule with_sender = match_rule_sender(rule, ":1.1");
  EXPECT_FALSE(match_rule_matches(with_sender, signal));
  signal.sender = ":1.1";
  EXPECT_TRUE(match_rule_matches(with_sender, signal));
}

TEST(DbusReplies, ObjectHandlerErrorTexts) {
  // The property's name goes into the text, while the error name stays the standard D-Bus one.
  EXPECT_EQ(unknown_property_error("Title"),
            (ErrorReply{"org.freedesktop.DBus.Error.UnknownProperty", "no property Title"}));
  EXPECT_EQ(error_reply("org.x.E", "m"), (ErrorReply{"org.x.E", "m"}));
}

}  // namespace
}  // namespace qor_platform_linux::dbus_message_test
