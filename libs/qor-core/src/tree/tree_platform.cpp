// Platform services: the ones GTK answers with fixed values (each says why at its declaration),
// and the text system's fonts and measures from the backend.
#include <string>
#include <vector>

#include "qor_core/tree_platform.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

void TreePlatform::note_nav_state(std::string_view) {}

bool TreePlatform::native_back() { return false; }

void TreePlatform::set_launcher_shortcuts(std::vector<MenuItem>) {}

void TreePlatform::run_native_callback(
    std::uint64_t a, std::uint64_t b, std::uint64_t c,
    qor::UniqueFunction<void(GObject*, std::uint64_t, std::uint64_t, std::uint64_t)> callback) {
  // This backend keeps no native handle to lend; the callback is freed on return.
  callback(nullptr, a, b, c);
}

std::vector<std::string> TreePlatform::font_families() {
  return data_->backend->list_font_families();
}

Size TreePlatform::measure_text(const TextRun& run) { return data_->backend->measure_text(run); }

}  // namespace qor_core
