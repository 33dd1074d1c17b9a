// A process's /proc status text, as a decoder reads those of its user's processes to bound its
// threads: never crashes, and a reading names a user within the ids.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "images/decoder_thread_bound.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view status(reinterpret_cast<const char*>(data), size);
  const std::optional<qor_toolkit_gtk::TaskStatus> read = qor_toolkit_gtk::task_status_from(status);
  if (read && status.find("Uid:") == std::string_view::npos) std::abort();
  (void)qor_toolkit_gtk::counts_tasks_per_namespace(status);
  return 0;
}
