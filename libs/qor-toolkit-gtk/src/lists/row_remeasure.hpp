#pragma once

// A list's rows measured again when what decides their heights changes behind their items: a
// font, the text scale, a style sheet or the language. Main thread.

namespace qor_toolkit_gtk {

// From the first call on this thread, each style change (widgets/style_generation.hpp) has every
// list lay its rows out again in its next frame, after GTK took the new styles and before it
// draws: the rows show their new heights from that frame on.
void follow_style_for_rows();

}  // namespace qor_toolkit_gtk
