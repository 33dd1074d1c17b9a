// Arbitrary bytes as one incoming D-Bus message, in either byte order: framing, parsing and,
// for what parses, building it again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "qor_platform_linux/dbus_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (size >= 16) (void)qor_platform_linux::framed_length(bytes.first<16>());
  auto message = qor_platform_linux::parse_message(bytes);
  if (message.ok()) (void)qor_platform_linux::build_message(message.value());
  return 0;
}
