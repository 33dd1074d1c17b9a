#pragma once
// A decoded picture as its GtkPicture draws it. The cairo renderer copies a texture into a
// surface of its own at every draw and scales that copy down to the picture's size, and the GL
// renderer uploads the whole texture at its first draw: both cost in proportion to the image,
// not to what is shown. So a picture shown smaller than its image draws a copy scaled down, on an
// image worker, to the size it is shown at (made before its first draw, and again when it is
// shown at another size); the full image is kept for a picture that grows. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// Answers whether the picture still wants the image (it shows no other source since), and takes
// the image as shown: called once, just before the picture shows it.
using PictureClaim = qor::UniqueFunction<bool(GtkPicture* picture)>;

// Shows the decoded image on the picture: at once when the picture shows it at its size or
// larger, or has no size yet; else once its copy at the picture's size is back from a worker.
// Either way only when `claim` answers true then. The paintable's intrinsic size is the image's.
void show_decoded_picture(GtkPicture* picture, qor_core::GRef<GdkTexture> image,
                          PictureClaim claim);

// Whether the object is a decoded picture's paintable.
bool is_picture_paintable(gpointer object) noexcept;
// Its full image; none for another paintable.
GdkTexture* picture_paintable_image(GdkPaintable* paintable);
// The copy it draws, none while it draws the full image.
GdkTexture* picture_paintable_scaled(GdkPaintable* paintable);

// Scaled copies asked of the workers and not yet back on the main thread. Any thread.
std::uint64_t picture_scales_in_flight() noexcept;

}  // namespace qor_toolkit_gtk
