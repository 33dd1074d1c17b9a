// The loader paths read from arbitrary loader cache contents: never crashes, and every path taken
// is absolute, in normal form and taken once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "images/loader_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view cache(reinterpret_cast<const char*>(data), size);
  std::set<std::string> seen;
  for (const std::string& path : qor_toolkit_gtk::loader_cache_paths(cache)) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') std::abort();
    if (path.find('\0') != std::string::npos || path.find("//") != std::string::npos) std::abort();
    if (path.find("/./") != std::string::npos || path.find("/../") != std::string::npos ||
        path.ends_with("/.") || path.ends_with("/..")) {
      std::abort();
    }
    if (!seen.insert(path).second) std::abort();
  }
  return 0;
}
