#pragma once
// Covers: full-window layers put into the main content above everything else, a sheet cover in
// the bottom half. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

#include "qor_core/leaf_updates.hpp"

namespace qor_toolkit_gtk {

// Records a cover widget with its node; the cover's widget creation calls it.
void register_cover(GtkWidget* cover, std::uint64_t node, bool sheet);

// Where a cover goes in a window content of height `content_height`: y and height.
struct CoverSpan {
  int y = 0;
  int height = 0;
};
CoverSpan cover_span(int content_height, bool sheet);

// Shows or hides the cover. Showing needs the main content fixed (may be null: then only the
// cover's style changes); it emits kind 21 with the cover's size, hiding emits kind 49.
void update_cover(GtkWidget* cover, GtkWidget* main_content, const qor_core::CoverUpdate& update);

// Takes an unmounted cover off the stack of shown covers.
void forget_cover(GtkWidget* cover);

// Places every shown cover again for a window content of the new size, each sent kind 21.
void place_covers_again(int width, int height);

}  // namespace qor_toolkit_gtk
