#pragma once
// Filling a picture from its source: an asset found by name (a compiled-in resource first), encoded
// bytes, or an entry of the image registry. Main thread.

#include <gtk/gtk.h>

#include "qor_core/props.hpp"

namespace qor_toolkit_gtk {

// A source that cannot be found or decoded leaves the picture as it was.
void set_picture_source(GtkPicture* picture, const qor_core::ImageSource& source);

}  // namespace qor_toolkit_gtk
