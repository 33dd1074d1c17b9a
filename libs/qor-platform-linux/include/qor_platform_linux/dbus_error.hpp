#pragma once

// The error of the whole D-Bus client.

#include <cstdint>
#include <string>
#include <string_view>

#include "qor/expected.hpp"

namespace qor_platform_linux {

enum class DbusErrorKind : std::uint8_t {
  Unsupported = 0,
  NoSessionBus = 1,
  Io = 2,
  Auth = 3,
  Protocol = 4,
  Closed = 5,
  TimedOut = 6,
  ReaderThreadCall = 7,
  Remote = 8,
};

// `text` carries the variant's text: the reason of NoSessionBus, the socket error of Io, the
// reply line of Auth, the protocol text, why a connection closed (empty when the bus simply
// ended the stream), what timed out when it was no call, or the message of Remote. `name` is
// Remote's error name.
struct DbusError {
  DbusErrorKind kind = DbusErrorKind::Protocol;
  std::string text;
  std::string name;

  static DbusError unsupported() { return {DbusErrorKind::Unsupported, {}, {}}; }
  static DbusError no_session_bus(std::string text);
  static DbusError io(std::string text);
  // Io with the platform text of an errno value.
  static DbusError os(int error_number);
  static DbusError auth(std::string text);
  static DbusError protocol(std::string text);
  static DbusError closed() { return {DbusErrorKind::Closed, {}, {}}; }
  static DbusError timed_out() { return {DbusErrorKind::TimedOut, {}, {}}; }
  // TimedOut naming what it was not a call of: the handshake of a new connection.
  static DbusError handshake_timed_out() { return {DbusErrorKind::TimedOut, "handshake", {}}; }
  static DbusError reader_thread_call() { return {DbusErrorKind::ReaderThreadCall, {}, {}}; }
  static DbusError remote(std::string name, std::string message);

  // The display text, e.g. "D-Bus protocol error: message truncated".
  std::string to_text() const;

  friend bool operator==(const DbusError&, const DbusError&) = default;
};

template <class T>
using DbusResult = qor::Expected<T, DbusError>;

}  // namespace qor_platform_linux
