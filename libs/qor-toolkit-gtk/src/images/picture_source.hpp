#pragma once
// Filling a picture from its source: an asset found by name (an SVG first, tinted or following
// the theme's foreground), encoded bytes, or an entry of the image registry; and the per-thread
// record of named pictures, re-tinted when the appearance turns dark or light. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor_core/color.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/props.hpp"

namespace qor_toolkit_gtk {

// A source that cannot be found or decoded leaves the picture as it was.
void set_picture_source(GtkPicture* picture, const qor_core::ImageSource& source);

// The asset in the tint, else in the theme foreground when `follow_theme`, else as it is.
void set_picture_named(GtkPicture* picture, std::string_view name,
                       std::optional<qor_core::Rgba> tint, bool follow_theme);

// Draws again every live picture that follows the theme without a tint of its own.
void retint_theme_pictures();

// The picture of an image node: its fit, its record, and its source drawn.
GtkWidget* build_picture(const qor_core::ImageProps& props);

// Applies an image update (a new source or a new tint) to a picture made by build_picture.
void update_picture(GtkPicture* picture, const qor_core::ImageUpdate& update);

// Ends the picture's record (at unmount).
void forget_picture(GtkWidget* picture);

}  // namespace qor_toolkit_gtk
