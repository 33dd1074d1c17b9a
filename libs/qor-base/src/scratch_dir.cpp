// The scratch directory of automation and the per-thread base of relative paths.
#include "qor/scratch_dir.hpp"

#include <system_error>
#include <utility>

#include "qor/thread_slot.hpp"

namespace qor {
namespace {

struct RelativeBase {
  std::optional<std::filesystem::path> dir;
};

thread_local constinit ThreadSlot<RelativeBase> relative_base_slot{"relative base"};

}  // namespace

std::filesystem::path scratch_dir() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  // A TMPDIR that names no directory is reported as an error, not a path to use.
  if (error) return "/tmp";
  return dir;
}

std::filesystem::path relative_base_dir() {
  if (const RelativeBase* base = relative_base_slot.peek(); base != nullptr && base->dir) {
    return *base->dir;
  }
  return scratch_dir();
}

void set_relative_base_dir(std::optional<std::filesystem::path> dir) {
  relative_base_slot.get().dir = std::move(dir);
}

}  // namespace qor
