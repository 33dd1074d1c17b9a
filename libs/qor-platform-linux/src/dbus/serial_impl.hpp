#pragma once

// Serial numbers of outgoing messages.

#include <atomic>
#include <cstdint>

namespace qor_platform_linux::detail {

// Takes the next serial from `counter`: values run 2, 3, … 4294967295, 1, 2, …; never 0.
inline std::uint32_t next_serial(std::atomic<std::uint32_t>& counter) noexcept {
  std::uint32_t serial = counter.fetch_add(1, std::memory_order_relaxed);
  if (serial == 0) serial = counter.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

}  // namespace qor_platform_linux::detail
