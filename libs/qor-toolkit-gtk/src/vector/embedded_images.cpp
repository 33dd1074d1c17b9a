// The registered embedded images, each written out to a private file the first time a lookup
// needs it (the icon cache, the SVG loader and the pixbuf loaders all take paths).
#include "qor_toolkit_gtk/embedded_images.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <system_error>

#include "qor/hash.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace fs = std::filesystem;

struct EmbeddedImage {
  std::string name;
  std::string_view bytes;
  std::optional<fs::path> written;
};

struct EmbeddedRegistry {
  std::mutex lock;
  std::vector<EmbeddedImage> images;
};

EmbeddedRegistry& embedded_image_registry() {
  static EmbeddedRegistry& state = *new EmbeddedRegistry;  // leaked: lookups may run at exit
  return state;
}

bool still_on_disk(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

void register_embedded_images(EmbeddedImages images) {
  EmbeddedRegistry& state = embedded_image_registry();
  std::lock_guard guard(state.lock);
  state.images.clear();
  for (auto& [name, bytes] : images) {
    // A plain file name only: it names the file written out.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      continue;
    }
    state.images.push_back(EmbeddedImage{std::move(name), bytes, std::nullopt});
  }
}

std::optional<fs::path> embedded_image_file(std::string_view name) {
  EmbeddedRegistry& state = embedded_image_registry();
  std::lock_guard guard(state.lock);
  for (EmbeddedImage& image : state.images) {
    if (image.name != name) continue;
    // Written again when something cleaned the temporary directory since.
    if (image.written && still_on_disk(*image.written)) return image.written;
    const std::string folder = fmt::format("{:016x}", qor::siphash13(0, 0, image.bytes));
    image.written = write_private_file({"qor-images", folder}, image.name, image.bytes);
    return image.written;
  }
  return std::nullopt;
}

}  // namespace qor_toolkit_gtk
