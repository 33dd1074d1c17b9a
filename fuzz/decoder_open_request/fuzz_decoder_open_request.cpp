// A path a decoder asks the application to open, as read from the decoder's memory, with the
// folder a relative one is under: never crashes, and a path in the application's view is
// absolute and names no "/proc/self" of the application's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/decoder_open_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor_toolkit_gtk;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // "<base>\n<asked>", or the asked path alone.
  const std::size_t split = input.find('\n');
  const std::string_view base = split == std::string_view::npos ? "" : input.substr(0, split);
  const std::string_view asked = split == std::string_view::npos ? input : input.substr(split + 1);
  const std::optional<std::string> seen = path_in_application_view(asked, base, 4242, 4243);
  if (seen && (seen->empty() || seen->front() != '/')) std::abort();
  // The decoder's own /proc entries are never another process's.
  if (seen && (*seen == "/proc/self" || seen->starts_with("/proc/self/"))) std::abort();
  const std::vector<std::string> allowed =
      read_list_of({"/usr", "/proc/self", std::string(base)}, 4242);
  if (seen) (void)within_read_list(*seen, allowed);
  (void)opens_for_reading_only(size);
  return 0;
}
