// The safe-area inset text, fed arbitrary bytes: whatever it holds, the insets are finite and
// non-negative, and only the top one is ever set.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qor_core/size_class.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qor_core::SafeAreaInsets insets = qor_core::safe_area_from_text(text);
  if (!std::isfinite(insets.top) || insets.top < 0.0 || std::signbit(insets.top)) std::abort();
  if (insets.leading != 0.0 || insets.bottom != 0.0 || insets.trailing != 0.0) std::abort();
  return 0;
}
