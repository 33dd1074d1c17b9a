#pragma once

// A three-pane split shown stacked, as its navigation view asks below the compact width: one pane
// at a time (the sidebar, the content-list column, or the page on top) and a back button in the
// window's header bar that asks the view to go back. Side by side it shows every pane the
// sidebar rules and the column allow. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "qor_core/nav_records.hpp"
#include "structure/page_container.hpp"

namespace qor_toolkit_gtk {

// The pane a stacked split shows: the page on top while one is pushed, else the column while
// the view keeps its content list in front, else the sidebar.
enum class SplitFront : std::uint8_t { Sidebar, Column, Page };
SplitFront split_front(const SplitState& split);

// Shows and hides the panes as the split's state asks. A pane that comes back beside the others
// gets its remembered divider; the focus in a pane hidden goes on as from any hidden widget.
void arrange_split(SplitState& split);

// What the view tells a split about its pages: stacked or side by side, the content list in front
// or not, a page pushed or popped. False for the commands that leave the panes as they are.
bool follow_split_command(SplitState& split, const qor_core::NavCommand& command);

// The split's back button: reports a back request to `node`, and sits at the start of the
// header bar of the window the split shows in while the split shows.
void add_split_back_button(const std::shared_ptr<PageContainer>& container, GtkWidget* split_cell,
                           std::uint64_t node);

}  // namespace qor_toolkit_gtk
