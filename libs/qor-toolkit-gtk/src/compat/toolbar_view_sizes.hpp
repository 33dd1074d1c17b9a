#pragma once

// The toolbar view's size arithmetic, apart from GTK so a test reaches it.

namespace qor_toolkit_gtk {

// The least width the top bars ask of the window: their own, held to the window's declared least
// width when it has one (`declared` > 0). A window is laid out for a narrow width only once it
// has that width: its bars, laid out for a wide one (a toolbar with every pane's items, before
// the panes stack and shed theirs), would otherwise keep a window manager from giving the
// declared least width in one resize.
int top_bars_least_width(int bars_least, int declared);

// The heights of the bars and of the content in `height`: the bars their natural height while
// the content keeps its least, never less than their own least; the content what is left.
struct ToolbarViewHeights {
  int bars = 0;
  int content = 0;
};
ToolbarViewHeights split_toolbar_view_height(int height, int bars_least, int bars_natural,
                                             int content_least);

}  // namespace qor_toolkit_gtk
