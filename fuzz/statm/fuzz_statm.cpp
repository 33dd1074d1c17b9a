// The resident-set reading from arbitrary statm contents: never crashes, and a success is a
// whole number of pages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qor/memory_profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view statm(reinterpret_cast<const char*>(data), size);
  const qor::MemoryReading reading = qor::resident_from_statm(statm, 4096);
  if (reading.ok ? reading.bytes % 4096 != 0 : reading.bytes != 0) std::abort();
  return 0;
}
