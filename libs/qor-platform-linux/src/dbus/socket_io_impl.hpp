#pragma once

// Socket reads and writes that never block past a deadline.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "qor_platform_linux/dbus_error.hpp"

namespace qor_platform_linux::detail {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The handshake's one overall limit, from the connect to the Hello reply.
inline constexpr std::chrono::seconds kHandshakeTimeout{10};

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT); TimedOut at the deadline, Io on a
// poll failure.
DbusResult<qor::Unit> wait_ready(int fd, short events, Deadline deadline);

// Reads at least one byte into `into` without blocking past the deadline: the count, Closed at
// the end of the stream, TimedOut or Io.
DbusResult<std::size_t> read_some(int fd, std::span<std::uint8_t> into, Deadline deadline);

// Sends what the socket takes now: the count (0 when it takes nothing), or -1 with errno set.
long send_now(int fd, std::span<const std::uint8_t> bytes) noexcept;

// Reads exactly one framed message, never a byte past it. Its buffer grows with the bytes that
// arrive, not with the length the head announces.
DbusResult<std::vector<std::uint8_t>> read_one_frame(int fd, Deadline deadline);

}  // namespace qor_platform_linux::detail
