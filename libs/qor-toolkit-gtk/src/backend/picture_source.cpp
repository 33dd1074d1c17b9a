// Picture sources: names, bytes and registry handles.
#include "backend/picture_source.hpp"

#include <string>

#include "backend/backend_state.hpp"
#include "qor_toolkit_gtk/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

// Puts an image into a GtkPicture from whichever kind of source the variant holds, with
// set_picture_source choosing the helper. A name is tried as an SVG file, then as a resource, then
// as another image file, and the first match wins. Each helper touches the picture only once it
// has something to show.
void set_named(GtkPicture* picture, const std::string& name) {
  if (name.empty()) return;
  if (auto svg = find_svg_file(name)) {
    gtk_picture_set_filename(picture, svg->c_str());
    return;
  }
  const std::string resource = "/qor/images/" + name;
  // The look-up only tests that the resource exists: its bytes are released at once and the
  // picture loads it by path. The name "logo" is looked up as "/qor/images/logo".
  if (GBytes* data =
          g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
    g_bytes_unref(data);
    gtk_picture_set_resource(picture, resource.c_str());
    return;
  }
  if (auto file = find_image_file(name)) gtk_picture_set_filename(picture, file->c_str());
}

void set_bytes(GtkPicture* picture, const qor_core::ImageBytes& source) {
  if (!source.bytes) return;
  GBytes* bytes = g_bytes_new(source.bytes->data(), source.bytes->size());
  GdkTexture* texture = gdk_texture_new_from_bytes(bytes, nullptr);
  g_bytes_unref(bytes);
  if (texture == nullptr) return;
  gtk_picture_set_paintable(picture, GDK_PAINTABLE(texture));
  g_object_unref(texture);
}

void set_handle(GtkPicture* picture, std::uint64_t handle) {
  qor_core::GRef texture;
  {
    // The texture reference is copied out inside this scope, so the borrow has ended before the
    // picture changes and notifies its listeners.
    auto images = backend_state().images.borrow();
    const auto found = images->find(handle);
    if (found == images->end()) return;
    texture = found->second.texture;
  }
  if (texture) gtk_picture_set_paintable(picture, GDK_PAINTABLE(texture.get()));
}

}  // namespace

void set_picture_source(GtkPicture* picture, const qor_core::ImageSource& source) {
  if (const auto* name = std::get_if<qor_core::ImageName>(&source)) {
    set_named(picture, name->name);
  } else if (const auto* bytes = std::get_if<qor_core::ImageBytes>(&source)) {
    set_bytes(picture, *bytes);
  } else {
    set_handle(picture, std::get<qor_core::ImageHandle>(source).handle);
  }
}

}  // namespace qor_toolkit_gtk
