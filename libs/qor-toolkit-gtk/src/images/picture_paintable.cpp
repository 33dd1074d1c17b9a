// Decoded pictures drawn from a copy at the size they are shown.
#include "images/picture_paintable.hpp"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "backend/gtk_owned.hpp"
#include "images/background_decode.hpp"
#include "input/cross_thread_tasks.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

constexpr const char* kPictureTypeName = "QorPicturePaintable";

std::atomic<std::uint64_t> g_scales_in_flight{0};

struct ShownPixels {
  int width = 0;
  int height = 0;
  friend bool operator==(const ShownPixels&, const ShownPixels&) = default;
};

ShownPixels texture_size(GdkTexture* texture) {
  return {gdk_texture_get_width(texture), gdk_texture_get_height(texture)};
}

// Whether a copy of `size` draws the image shown at `shown`: the same to a pixel of rounding.
bool copy_fits(ShownPixels size, ShownPixels shown) {
  return std::abs(size.width - shown.width) <= 1 && std::abs(size.height - shown.height) <= 1;
}

// Whether an image of `image` pixels shown at `shown` is drawn smaller than it is.
bool shown_smaller(ShownPixels shown, ShownPixels image) {
  return shown.width <= image.width && shown.height <= image.height &&
         (shown.width < image.width || shown.height < image.height) && shown.width > 0 &&
         shown.height > 0;
}

struct PictureImage {
  GRef<GdkTexture> image;
  GRef<GdkTexture> scaled;  // the image scaled down, when made
  ShownPixels asked;          // the size of the copy last asked of a worker
  bool scaling_failed = false;
  // Counts the copies asked: a worker skips a copy asked before the last, no longer wanted.
  std::shared_ptr<std::atomic<std::uint64_t>> asks =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  GWeak<GObject> picture;   // whose scale factor the draws take
};

struct PicturePaintableData {
  qor::BorrowCell<PictureImage> held;
};

gint g_picture_private_offset = 0;
gpointer g_picture_parent_class = nullptr;

PicturePaintableData& picture_data(gpointer paintable) {
  return *static_cast<PicturePaintableData*>(
      G_STRUCT_MEMBER_P(paintable, g_picture_private_offset));
}

// Draws `image` scaled to `size` into `target` with cairo's good filter (what the cairo renderer
// draws a texture shown smaller with); false when memory is short.
bool draw_scaled(GdkTexture* image, cairo_surface_t* target, ShownPixels size) {
  const ShownPixels full = texture_size(image);
  const qor_core::GOwned<cairo_surface_t> source(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, full.width, full.height));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_flush(source.get());
  gdk_texture_download(image, cairo_image_surface_get_data(source.get()),
                       static_cast<gsize>(cairo_image_surface_get_stride(source.get())));
  cairo_surface_mark_dirty(source.get());
  const qor_core::GOwned<cairo_t> cr(cairo_create(target));
  cairo_scale(cr.get(), static_cast<double>(size.width) / full.width,
              static_cast<double>(size.height) / full.height);
  cairo_set_source_surface(cr.get(), source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  return cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
}

// The image scaled down to `size` (draw_scaled), in the renderers' memory format; none when
// memory is short. Any thread.
GRef<GdkTexture> scaled_copy(GdkTexture* image, ShownPixels size) {
  qor_core::GOwned<cairo_surface_t> target(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  if (!draw_scaled(image, target.get(), size)) return {};
  cairo_surface_flush(target.get());
  if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return {};
  // The texture keeps the surface's pixels, in the format GDK_MEMORY_DEFAULT names: the bytes
  // take the surface over and let it go with them.
  const int stride = cairo_image_surface_get_stride(target.get());
  unsigned char* pixels = cairo_image_surface_get_data(target.get());
  const qor_core::GOwned<GBytes> bytes(g_bytes_new_with_free_func(
      pixels, static_cast<gsize>(stride) * size.height,
      reinterpret_cast<GDestroyNotify>(&cairo_surface_destroy), target.release()));
  return GRef<GdkTexture>::adopt(gdk_memory_texture_new(size.width, size.height, GDK_MEMORY_DEFAULT,
                                                        bytes.get(), static_cast<gsize>(stride)));
}

// The last copy asked of a paintable, as a worker reads it.
struct AskedCopy {
  std::shared_ptr<std::atomic<std::uint64_t>> asks;
  std::uint64_t ask = 0;

  bool superseded() const {
    return asks != nullptr && asks->load(std::memory_order_relaxed) != ask;
  }
};

// Makes the copy of `image` at `size` on a worker, unless a later one was asked by then; `done`
// runs on the main loop with it (none when it was not made).
void scale_on_worker(GRef<GdkTexture> image, ShownPixels size, AskedCopy asked,
                     qor::UniqueFunction<void(GRef<GdkTexture>)> done) {
  g_scales_in_flight.fetch_add(1, std::memory_order_relaxed);
  run_on_image_worker([image = std::move(image), size, asked = std::move(asked),
                       done = std::move(done)]() mutable {
    GRef<GdkTexture> scaled;
    try {
      if (!asked.superseded()) scaled = scaled_copy(image.get(), size);
    } catch (const std::bad_alloc&) {
      scaled = {};
    }
    // The image is let go on the main thread, as every other reference to it.
    post_from_any_thread([image = std::move(image), scaled = std::move(scaled),
                          done = std::move(done)]() mutable {
      g_scales_in_flight.fetch_sub(1, std::memory_order_relaxed);
      image.reset();
      done(std::move(scaled));
    });
  });
}

int scale_factor_of(const PictureImage& held) {
  const GRef<GObject> picture = held.picture.lock();
  return picture ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(picture.get()))) : 1;
}

ShownPixels device_size(double width, double height, int scale) {
  return {static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale))};
}

void take_scaled(GdkPaintable* paintable, std::uint64_t ask, GRef<GdkTexture> scaled) {
  {
    auto held = picture_data(paintable).held.borrow_mut();
    // Shown at another size since.
    if (held->asks->load(std::memory_order_relaxed) != ask) return;
    held->asked = {};
    if (!scaled) {
      held->scaling_failed = true;
      held->scaled = {};
    } else {
      held->scaled = std::move(scaled);
    }
  }
  gdk_paintable_invalidate_contents(paintable);
}

// Asks a worker for the copy at `size`, unless that is the one on its way.
void ask_scaled(GdkPaintable* paintable, PictureImage& held, ShownPixels size) {
  if (held.asked == size) return;
  held.asked = size;
  const std::uint64_t ask = held.asks->fetch_add(1, std::memory_order_relaxed) + 1;
  scale_on_worker(held.image, size, AskedCopy{held.asks, ask},
                  [weak = GWeak<GObject>(G_OBJECT(paintable)), ask](GRef<GdkTexture> scaled) {
                    const GRef<GObject> alive = weak.lock();
                    if (alive) take_scaled(GDK_PAINTABLE(alive.get()), ask, std::move(scaled));
                  });
}

void picture_snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width,
                      double height) noexcept {
  qor::ffi_guard([&] {
    if (!GTK_IS_SNAPSHOT(snapshot) || !(width > 0) || !(height > 0)) return;
    GdkTexture* drawn = nullptr;
    {
      auto held = picture_data(paintable).held.borrow_mut();
      if (!held->image) return;
      const ShownPixels shown = device_size(width, height, scale_factor_of(*held));
      drawn = held->image.get();
      if (!shown_smaller(shown, texture_size(drawn)) || held->scaling_failed) {
        held->scaled = {};
        if (held->asked != ShownPixels{}) {
          held->asked = {};
          held->asks->fetch_add(1, std::memory_order_relaxed);  // the copy on its way is not drawn
        }
      } else {
        if (!held->scaled || !copy_fits(texture_size(held->scaled.get()), shown)) {
          ask_scaled(paintable, *held, shown);
        }
        // Until the copy of this size is back, the one of the last size stands in.
        if (held->scaled) drawn = held->scaled.get();
      }
    }
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    gtk_snapshot_append_texture(GTK_SNAPSHOT(snapshot), drawn, &bounds);
  });
}

GdkPaintableFlags picture_flags(GdkPaintable*) noexcept {
  return static_cast<GdkPaintableFlags>(GDK_PAINTABLE_STATIC_SIZE);
}

int picture_width(GdkPaintable* paintable) noexcept {
  return qor::ffi_guard(0, [&] {
    const auto held = picture_data(paintable).held.borrow();
    return held->image ? gdk_texture_get_width(held->image.get()) : 0;
  });
}

int picture_height(GdkPaintable* paintable) noexcept {
  return qor::ffi_guard(0, [&] {
    const auto held = picture_data(paintable).held.borrow();
    return held->image ? gdk_texture_get_height(held->image.get()) : 0;
  });
}

void picture_iface_init(gpointer iface, gpointer) noexcept {
  auto* paintable = static_cast<GdkPaintableInterface*>(iface);
  paintable->snapshot = &picture_snapshot;
  paintable->get_flags = &picture_flags;
  paintable->get_intrinsic_width = &picture_width;
  paintable->get_intrinsic_height = &picture_height;
}

void picture_finalize(GObject* object) noexcept {
  qor::ffi_guard([&] { picture_data(object).~PicturePaintableData(); });
  G_OBJECT_CLASS(g_picture_parent_class)->finalize(object);
}

void picture_class_init(gpointer klass, gpointer) noexcept {
  g_picture_parent_class = g_type_class_peek_parent(klass);
  if (g_picture_private_offset != 0) {
    g_type_class_adjust_private_offset(klass, &g_picture_private_offset);
  }
  G_OBJECT_CLASS(klass)->finalize = &picture_finalize;
}

void picture_init(GTypeInstance* instance, gpointer) noexcept {
  new (G_STRUCT_MEMBER_P(instance, g_picture_private_offset)) PicturePaintableData();
}

GType register_picture_type() {
  if (g_type_from_name(kPictureTypeName) != 0) {
    qor::panic("a type named QorPicturePaintable already exists");
  }
  const GType type = g_type_register_static_simple(
      G_TYPE_OBJECT, g_intern_static_string(kPictureTypeName), sizeof(GObjectClass),
      &picture_class_init, sizeof(GObject), &picture_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorPicturePaintable type");
  g_picture_private_offset = g_type_add_instance_private(type, sizeof(PicturePaintableData));
  const GInterfaceInfo paintable{&picture_iface_init, nullptr, nullptr};
  g_type_add_interface_static(type, GDK_TYPE_PAINTABLE, &paintable);
  return type;
}

GType picture_paintable_type() {
  static const GType type = register_picture_type();
  return type;
}

GRef<GdkPaintable> new_picture_paintable(GRef<GdkTexture> image, GRef<GdkTexture> scaled,
                                         GtkPicture* picture) {
  auto paintable = GRef<GdkPaintable>::adopt(
      GDK_PAINTABLE(g_object_new(picture_paintable_type(), nullptr)));
  auto held = picture_data(paintable.get()).held.borrow_mut();
  held->image = std::move(image);
  held->scaled = std::move(scaled);
  held->picture.set(G_OBJECT(picture));
  return paintable;
}

// The size in device pixels the picture draws an image of `image` pixels at, as GtkPicture
// places it in its allocation by its content fit; none before the picture has a size.
std::optional<ShownPixels> drawn_size(GtkPicture* picture, ShownPixels image) {
  GtkWidget* widget = GTK_WIDGET(picture);
  const double width = gtk_widget_get_width(widget);
  const double height = gtk_widget_get_height(widget);
  if (!(width > 0) || !(height > 0) || image.width <= 0 || image.height <= 0) return std::nullopt;
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  const GtkContentFit fit = gtk_picture_get_content_fit(picture);
  if (fit == GTK_CONTENT_FIT_FILL) return device_size(width, height, scale);
  if (fit == GTK_CONTENT_FIT_SCALE_DOWN && width >= image.width && height >= image.height) {
    return device_size(image.width, image.height, scale);
  }
  const double ratio = static_cast<double>(image.width) / image.height;
  const bool wider = ratio > width / height;
  const bool cover = fit == GTK_CONTENT_FIT_COVER;
  if (wider == cover) return device_size(height * ratio, height, scale);
  return device_size(width, width / ratio, scale);
}

void show_paintable(GtkPicture* picture, const GRef<GdkPaintable>& paintable,
                    PictureClaim& claim) {
  if (claim(picture)) gtk_picture_set_paintable(picture, paintable.get());
}

}  // namespace

void show_decoded_picture(GtkPicture* picture, GRef<GdkTexture> image, PictureClaim claim) {
  if (!image) return;
  const ShownPixels full = texture_size(image.get());
  const std::optional<ShownPixels> shown = drawn_size(picture, full);
  if (!shown || !shown_smaller(*shown, full)) {
    show_paintable(picture, new_picture_paintable(std::move(image), {}, picture), claim);
    return;
  }
  // The first draw reads no more pixels than it shows.
  GRef<GdkTexture> kept = image;
  scale_on_worker(std::move(image), *shown, AskedCopy{},
                  [weak = GWeak<GObject>(G_OBJECT(picture)), kept = std::move(kept),
                   claim = std::move(claim)](GRef<GdkTexture> scaled) mutable {
                    const GRef<GObject> alive = weak.lock();
                    if (!alive) return;
                    auto* target = GTK_PICTURE(alive.get());
                    show_paintable(target,
                                   new_picture_paintable(std::move(kept), std::move(scaled), target),
                                   claim);
                  });
}

bool is_picture_paintable(gpointer object) noexcept {
  return object != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(object, picture_paintable_type());
}

GdkTexture* picture_paintable_image(GdkPaintable* paintable) {
  if (!is_picture_paintable(paintable)) return nullptr;
  return picture_data(paintable).held.borrow()->image.get();
}

GdkTexture* picture_paintable_scaled(GdkPaintable* paintable) {
  if (!is_picture_paintable(paintable)) return nullptr;
  return picture_data(paintable).held.borrow()->scaled.get();
}

std::uint64_t picture_scales_in_flight() noexcept {
  return g_scales_in_flight.load(std::memory_order_relaxed);
}

}  // namespace qor_toolkit_gtk
