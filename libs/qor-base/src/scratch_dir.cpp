// The scratch directory of automation.
#include "qor/scratch_dir.hpp"

#include <system_error>

namespace qor {

std::filesystem::path scratch_dir() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  // A TMPDIR that names no directory is reported as an error, not a path to use.
  if (error) return "/tmp";
  return dir;
}

}  // namespace qor
