// Picture sources: names, bytes and registry handles, and the record of named pictures.
#include "images/picture_source.hpp"

#include <iterator>
#include <string>

#include "images/background_decode.hpp"
#include "images/icons.hpp"
#include "images/image_records.hpp"
#include "images/picture_paintable.hpp"
#include "qor/function.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/leaf_updates.hpp"
#include "vector/assets.hpp"
#include "vector/svg_paintable.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// What a picture shows by name, kept so the theme can re-tint it.
struct NamedPicture {
  std::string name;  // empty for bytes and handles
  std::optional<qor_core::Rgba> tint;
  qor_core::GWeak<GObject> picture;
  bool follow_theme = false;
};

// The decode a picture waits for.
struct PictureDecode {
  std::uint64_t ticket = 0;
  PendingDecode pending;
};

struct PictureState {
  qor_contract::ObjectRecords<NamedPicture> named{"qor-backend-named-pictures",
                                                  qor_contract::OnUnmount::keep};
  // The decode each picture waits for; a result whose ticket is no longer here is dropped. A
  // record taken out (another source, an unmount, the picture finalized) cancels its decode, so
  // that it costs no decoder.
  qor_contract::ObjectRecords<PictureDecode> decoding{
      "qor-backend-picture-decodes", qor_contract::OnUnmount::keep,
      qor::share_fn<void(PictureDecode)>([](PictureDecode removed) { removed.pending.cancel(); })};
  std::uint64_t decodes_started = 0;
};

thread_local constinit qor::ThreadSlot<PictureState> t_pictures{"picture state"};

std::uint8_t picture_channel_byte(double value) {
  const double scaled = value * 255.0;
  if (!(scaled > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(scaled, 255.0));
}

void set_texture(GtkPicture* picture, const GRef<GdkTexture>& texture) {
  gtk_picture_set_paintable(picture, GDK_PAINTABLE(texture.get()));
}

// A raster asset in one colour, alpha kept; false when the file is missing or unreadable.
bool set_tinted_raster(GtkPicture* picture, std::string_view name, const qor_core::Rgba& tint) {
  const auto file = find_image_file(name);
  if (!file) return false;
  const auto loaded = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(file->c_str(), nullptr));
  if (!loaded) return false;
  const auto with_alpha =
      GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!with_alpha) return false;
  GdkPixbuf* pixbuf = with_alpha.get();
  tint_pixbuf(pixbuf, picture_channel_byte(tint.red), picture_channel_byte(tint.green),
              picture_channel_byte(tint.blue));
  set_texture(picture, GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf)));
  return true;
}

void set_named(GtkPicture* picture, const std::string& name) {
  if (name.empty()) return;
  if (auto svg = find_svg_file(name)) {
    if (auto paintable = load_svg(*svg, std::nullopt, false, 0)) {
      gtk_picture_set_paintable(picture, paintable->get());
      return;
    }
  }
  const std::string resource = "/qor/images/" + name;
  if (const qor_core::GOwned<GBytes> data(
          g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
      data != nullptr) {
    gtk_picture_set_resource(picture, resource.c_str());
    return;
  }
  if (auto file = find_image_file(name)) gtk_picture_set_filename(picture, file->c_str());
}

// Whatever the picture waited for is no longer wanted: it shows another source now, or is gone.
void forget_pending_decode(GtkWidget* picture) {
  if (PictureState* state = t_pictures.peek()) (void)state->decoding.remove(picture);
}

// Whether the decode of `ticket` is still the one the picture waits for; it waits no more.
bool claim_decode(GtkPicture* picture, std::uint64_t ticket) {
  PictureState* pictures = t_pictures.peek();
  if (pictures == nullptr) return false;
  const std::optional<PictureDecode> waited = pictures->decoding.lookup(picture);
  if (!waited || waited->ticket != ticket) return false;
  (void)pictures->decoding.remove(picture);
  return true;
}

// How a picture's image is best handed to the renderer of its window, as far as it can be known
// before the picture is shown: that of a window already shown, else the one GDK picks. The GL
// renderer converts a texture into its own format at its first draw, on the main thread, so the
// worker converts it first. The cairo renderer copies a texture into a surface of its own at
// every draw, whatever its format, and draws an opaque one faster as decoded.
DecodedUse picture_texture_use() {
  GListModel* toplevels = gtk_window_get_toplevels();
  const guint count = g_list_model_get_n_items(toplevels);
  for (guint i = 0; i < count; ++i) {
    const auto window = GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (!gtk_widget_get_realized(GTK_WIDGET(window.get()))) continue;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.get()));
    if (renderer == nullptr) continue;
    return GSK_IS_CAIRO_RENDERER(renderer) ? DecodedUse::Kept : DecodedUse::Drawn;
  }
  const char* named = g_getenv("GSK_RENDERER");
  if (named != nullptr && g_ascii_strcasecmp(named, "cairo") == 0) return DecodedUse::Kept;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !gdk_display_prepare_gl(display, nullptr)) return DecodedUse::Kept;
  return DecodedUse::Drawn;
}

// The bytes are decoded off the main thread, within the caps; the picture keeps what it shows
// (nothing at first) until the image is back, and keeps it when the bytes are refused.
void set_bytes(GtkPicture* picture, const qor_core::ImageBytes& source) {
  if (!source.bytes) return;
  PictureState& state = t_pictures.get();
  const std::uint64_t ticket = ++state.decodes_started;
  (void)state.decoding.insert(picture, PictureDecode{ticket, {}});
  PendingDecode pending = decode_off_main_thread(
      source.bytes, picture_texture_use(),
      [weak = qor_core::GWeak<GObject>(G_OBJECT(picture)),
       ticket](std::optional<DecodedImage> image) {
        const GRef<GObject> alive = weak.lock();
        if (!alive) return;  // unmounted and gone
        PictureState* pictures = t_pictures.peek();
        if (pictures == nullptr) return;
        const std::optional<PictureDecode> waited = pictures->decoding.lookup(alive.get());
        if (!waited || waited->ticket != ticket) return;
        if (!image) {
          (void)pictures->decoding.remove(alive.get());
          return;
        }
        // The decode stays the one waited for until the picture shows it: another source set
        // while its copy is scaled drops it.
        show_decoded_picture(GTK_PICTURE(alive.get()), std::move(image->texture),
                             [ticket](GtkPicture* shown) { return claim_decode(shown, ticket); });
      });
  // Bytes refused at once have finished already, and left no decode to wait for.
  if (const std::optional<PictureDecode> waited = state.decoding.lookup(picture);
      waited && waited->ticket == ticket) {
    (void)state.decoding.insert(picture, PictureDecode{ticket, std::move(pending)});
  }
}

void set_handle(GtkPicture* picture, std::uint64_t handle) {
  GRef<GdkTexture> texture;
  {
    auto images = image_records().images.borrow();
    const auto found = images->find(handle);
    if (found == images->end()) return;
    texture = found->second.texture;
  }
  if (texture) set_texture(picture, texture);
}

const std::string* source_name(const qor_core::ImageSource& source) {
  const auto* name = std::get_if<qor_core::ImageName>(&source);
  return name == nullptr ? nullptr : &name->name;
}

// Draws the source as a picture of this record shows it.
void draw(GtkPicture* picture, const qor_core::ImageSource& source, const NamedPicture& record) {
  if (!record.name.empty() && (record.tint || record.follow_theme)) {
    set_picture_named(picture, record.name, record.tint, record.follow_theme);
  } else {
    set_picture_source(picture, source);
  }
}

}  // namespace

void set_picture_source(GtkPicture* picture, const qor_core::ImageSource& source) {
  forget_pending_decode(GTK_WIDGET(picture));
  if (const auto* name = std::get_if<qor_core::ImageName>(&source)) {
    set_named(picture, name->name);
  } else if (const auto* bytes = std::get_if<qor_core::ImageBytes>(&source)) {
    set_bytes(picture, *bytes);
  } else {
    set_handle(picture, std::get<qor_core::ImageHandle>(source).handle);
  }
}

void set_picture_named(GtkPicture* picture, std::string_view name,
                       std::optional<qor_core::Rgba> tint, bool follow_theme) {
  const std::optional<qor_core::Rgba> effective =
      tint ? tint : (follow_theme ? std::optional(theme_foreground()) : std::nullopt);
  if (const auto svg = find_svg_file(name)) {
    GdkPaintable* current = gtk_picture_get_paintable(picture);
    if (is_qor_svg_paintable(current) && is_current_svg(current, *svg)) {
      set_svg_tint(current, effective);
      gdk_paintable_invalidate_contents(current);
      return;
    }
    if (auto paintable = load_svg(*svg, effective, false, 0)) {
      gtk_picture_set_paintable(picture, GDK_PAINTABLE(paintable->get()));
      return;
    }
  }
  if (effective && set_tinted_raster(picture, name, *effective)) return;
  set_picture_source(picture, qor_core::ImageName{std::string(name)});
}

void retint_theme_pictures() {
  PictureState* state = t_pictures.peek();
  if (state == nullptr) return;
  for (const auto& [key, record] : state->named.entries()) {
    if (!record.follow_theme || record.tint) continue;
    const GRef<GObject> picture = record.picture.lock();
    if (!picture) continue;
    set_picture_named(GTK_PICTURE(picture.get()), record.name, std::nullopt, true);
  }
}

GtkWidget* build_picture(const qor_core::ImageProps& props) {
  GtkWidget* widget = gtk_picture_new();
  GtkPicture* picture = GTK_PICTURE(widget);
  constexpr GtkContentFit kFits[] = {GTK_CONTENT_FIT_CONTAIN, GTK_CONTENT_FIT_COVER,
                                     GTK_CONTENT_FIT_FILL};
  const auto fit = static_cast<std::size_t>(props.fit);
  if (fit < std::size(kFits)) gtk_picture_set_content_fit(picture, kFits[fit]);
  const std::string* name = source_name(props.source);
  NamedPicture record{name != nullptr ? *name : std::string(), props.tint,
                      qor_core::GWeak<GObject>(G_OBJECT(widget)), props.follow_theme};
  (void)t_pictures.get().named.insert(widget, record);
  if (!record.name.empty()) {
    set_picture_named(picture, record.name, record.tint, record.follow_theme);
  } else {
    set_picture_source(picture, props.source);
  }
  return widget;
}

void update_picture(GtkPicture* picture, const qor_core::ImageUpdate& update) {
  auto& named = t_pictures.get().named;
  NamedPicture record = named.lookup(picture).value_or(
      NamedPicture{{}, {}, qor_core::GWeak<GObject>(G_OBJECT(picture))});
  if (const auto* source = std::get_if<qor_core::ImageSourceUpdate>(&update)) {
    forget_pending_decode(GTK_WIDGET(picture));
    const std::string* name = source_name(source->source);
    record.name = name != nullptr ? *name : std::string();
    (void)named.insert(picture, record);
    draw(picture, source->source, record);
    return;
  }
  record.tint = std::get<qor_core::ImageTintUpdate>(update).tint;
  (void)named.insert(picture, record);
  if (!record.name.empty()) {
    set_picture_named(picture, record.name, record.tint, record.follow_theme);
  }
}

void forget_picture(GtkWidget* picture) {
  forget_pending_decode(picture);
  if (PictureState* state = t_pictures.peek()) (void)state->named.remove(picture);
}

}  // namespace qor_toolkit_gtk
