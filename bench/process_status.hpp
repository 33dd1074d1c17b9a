#pragma once

// The memory figures of this process that /proc/self/status gives.

#include <fstream>
#include <string>
#include <string_view>

namespace qor_bench {

// The value of a status field given in kB ("VmRSS:", "VmHWM:"), in bytes; 0 when it is absent.
inline double status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) * 1024.0;
  }
  return 0;
}

}  // namespace qor_bench
