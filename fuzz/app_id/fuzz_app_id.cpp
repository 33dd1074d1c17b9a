// Application ids from arbitrary bytes: the result is always one safe, non-empty file-name
// component in valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qor/app_dirs.hpp"
#include "qor/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string safe =
      qor::sanitize_app_id(std::string_view(reinterpret_cast<const char*>(data), size));
  if (safe.empty() || safe == "." || safe == ".." || !qor::utf8_valid(safe)) std::abort();
  for (const char c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
      std::abort();
    }
  }
  return 0;
}
