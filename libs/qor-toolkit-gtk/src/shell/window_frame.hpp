#pragma once

// The frame of a window on a display without a compositor. GTK marks such a window
// "solid-csd", and libadwaita frames it with three inset shadows as large as the window, which
// the renderer paints again over every area a frame changes: a section switch paid for most of
// the window three times over. The same frame is drawn here as a border, an outline and four
// 1 px background strips, which cost only their own pixels; the colours follow the theme and its
// high-contrast form. Main thread.

namespace qor_toolkit_gtk {

// Installs the frame's style sheet for the default display once (nothing without a display);
// it follows libadwaita's high-contrast setting from then on.
void install_solid_frame_css_once();

// Takes the style sheet off the display or puts it back, so tests can compare both frames.
void set_solid_frame_css_enabled(bool enabled);

}  // namespace qor_toolkit_gtk
