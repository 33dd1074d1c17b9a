// The image registry's entries: inserting one under a handle, and the pixbuf of an entry, made
// from its texture when first asked for.
#include <optional>
#include <utility>

#include "images/image_records.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

void insert_image_entry(std::uint64_t handle, ImageEntry entry) {
  std::optional<ImageEntry> replaced;  // released after the borrow
  {
    auto images = image_records().images.borrow_mut();
    auto [slot, inserted] = images->try_emplace(handle, std::move(entry));
    if (!inserted) replaced.emplace(std::exchange(slot->second, std::move(entry)));
  }
}

qor_core::GRef<GdkPixbuf> entry_pixbuf(std::uint64_t handle) {
  ImageRecords* records = image_records_if_live();
  if (records == nullptr) return {};
  qor_core::GRef<GdkTexture> texture;
  {
    auto images = records->images.borrow();
    const auto found = images->find(handle);
    if (found == images->end()) return {};
    if (found->second.pixbuf) return found->second.pixbuf;
    texture = found->second.texture;
  }
  if (!texture) return {};
  auto made = qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_get_from_texture(texture.get()));
  if (!made) return {};
  auto images = records->images.borrow_mut();
  const auto found = images->find(handle);
  if (found != images->end() && found->second.texture.get() == texture.get()) {
    found->second.pixbuf = made;
  }
  return made;
}

}  // namespace qor_toolkit_gtk
