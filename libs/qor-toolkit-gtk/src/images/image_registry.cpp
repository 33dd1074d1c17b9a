// The backend's image requests: decoding into the image registry, encoding entries, and the
// formats it can encode. Answers go to the window root as image events.
#include <memory>
#include <utility>

#include "images/background_decode.hpp"
#include "images/image_codecs.hpp"
#include "images/image_records.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::uint64_t kImagesRootNode = ~std::uint64_t{0};
// The decode answer that carries no image information.
constexpr std::uint8_t kNotDecoded = 1;

// A copy of the entry with references of its own, so the registry is free while it is used.
std::optional<DecodedImage> lookup_entry(std::uint64_t handle) {
  auto images = image_records().images.borrow();
  const auto found = images->find(handle);
  if (found == images->end()) return std::nullopt;
  return DecodedImage{found->second.texture, found->second.pixbuf, found->second.info};
}

// Registers a decoded image and tells the tree; a failed decode registers nothing.
void answer_decode(std::uint64_t request, std::uint64_t handle, std::optional<DecodedImage> image) {
  if (!image) {
    emit_event(kImagesRootNode, qor_core::TreeEvent::ImageDecoded{request, kNotDecoded});
    return;
  }
  const qor_core::ImageInfo info = image->info;
  insert_image_entry(handle, ImageEntry{std::move(image->texture), std::move(image->pixbuf), info});
  emit_event(kImagesRootNode, qor_core::TreeEvent::ImageDecoded{request, info});
}

}  // namespace

void GtkBackend::decode_image(std::uint64_t request, std::uint64_t handle, qor_core::Bytes bytes) {
  // Bytes of no known format are answered at once; any other answer comes from the main loop.
  // Kept as decoded: an entry may be encoded again, pixel for pixel.
  (void)decode_off_main_thread(std::make_shared<const qor_core::Bytes>(std::move(bytes)),
                               DecodedUse::Kept,
                               [request, handle](std::optional<DecodedImage> image) {
                                 answer_decode(request, handle, std::move(image));
                               });
}

void GtkBackend::encode_image(std::uint64_t request, const qor_core::ImageEncodeRequest& wanted) {
  std::optional<DecodedImage> entry = lookup_entry(wanted.handle);
  if (!entry) {
    emit_event(kImagesRootNode,
               qor_core::TreeEvent::ImageEncoded{std::string(qor_core::kEncodeNoImage), request});
    return;
  }
  // PNG and TIFF at full size are written from the texture; everything else needs the pixbuf.
  const bool from_texture = !wanted.max_size && (wanted.format == qor_core::ImageFormat::Png ||
                                                 wanted.format == qor_core::ImageFormat::Tiff);
  if (!from_texture && !entry->pixbuf) entry->pixbuf = entry_pixbuf(wanted.handle);
  EncodeOutcome outcome = encode_decoded_image(*entry, wanted);
  emit_event(kImagesRootNode, qor_core::TreeEvent::ImageEncoded{std::move(outcome), request});
}

std::vector<qor_core::ImageFormat> GtkBackend::supported_formats() {
  using qor_core::ImageFormat;
  return {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff, ImageFormat::Bmp};
}

}  // namespace qor_toolkit_gtk
