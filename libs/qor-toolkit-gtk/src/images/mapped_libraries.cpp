/*
 * Lists the loaded shared objects by walking them with dl_iterate_phdr, whose callback fills the
 * vector handed to it through the data pointer.
 */
#include "images/mapped_libraries.hpp"

#include <link.h>

#include <algorithm>

#include "qor/panic.hpp"

namespace qor_toolkit_gtk {

std::vector<std::string> mapped_library_paths() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) noexcept {
        return qor::ffi_guard(1, [&] {
          auto& found = *static_cast<std::vector<std::string>*>(data);
          const char* name = info->dlpi_name;
          if (name == nullptr || name[0] != '/') return 0;
          if (std::find(found.begin(), found.end(), name) == found.end()) {
            found.emplace_back(name);
          }
          // Zero moves on to the next object; any other value would end the walk.
          return 0;
        });
      },
      &paths);
  return paths;
}

}  // namespace qor_toolkit_gtk
