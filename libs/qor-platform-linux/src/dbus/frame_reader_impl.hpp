#pragma once

// The connection's buffered framing: one read takes whatever the socket holds, and every whole
// message in it is handed out in place. Used by whoever holds the connection's read lock.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qor_platform_linux/dbus_error.hpp"

namespace qor_platform_linux::detail {

class FrameReader {
 public:
  FrameReader();

  // The next whole message already in the buffer, valid until the next call of either function;
  // nothing when more bytes are needed; an error when the head is refused.
  DbusResult<std::optional<std::span<const std::uint8_t>>> next_frame();
  // The same without taking it: a later next_frame() or skip_frame() hands out the same message.
  DbusResult<std::optional<std::span<const std::uint8_t>>> peek_frame();
  // Takes the message the last peek_frame() found; its span stays valid until the next fill().
  void skip_frame() noexcept;
  // Whether bytes that were read wait here (a whole message or the start of one).
  bool holds_bytes() const noexcept { return end_ > start_; }

  // Once every byte read is handed out, gives back a buffer grown for a large message, so that
  // it is not kept until the next message comes (that may be never).
  void release_spare();

  // One read of what the socket holds now (never blocks): true when bytes came, false when it
  // had none; Closed at the end of the stream, Io on a failure.
  DbusResult<bool> fill(int fd);

 private:
  void make_room();

  std::vector<std::uint8_t> buffer_;  // grows with the bytes of a message that arrive
  std::size_t start_ = 0;             // first byte not yet handed out
  std::size_t end_ = 0;               // one past the last byte read
  std::size_t need_ = 16;             // bytes the message at start_ needs in all
};

}  // namespace qor_platform_linux::detail
