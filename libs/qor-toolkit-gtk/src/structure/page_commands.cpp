// The core's commands to page containers, the tab bar's visibility and the split's sidebar
// toggle.
#include <adwaita.h>

#include <memory>
#include <string>

#include "compat/nav_view.hpp"
#include "corrections/removed_focus.hpp"
#include "frames/frame_coordinator.hpp"
#include "qor/overloaded.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "structure/page_container.hpp"
#include "structure/stacked_split.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::NavCommand;

using qor::Overloaded;

// The index means different things by kind: for tabs it is the position in the bar, for a view
// stack the section number less one. Splits and navigation views ignore it.
void select_page(PageContainer& container, std::uint64_t index) {
  if (auto* tabs = std::get_if<TabViewState>(&container.state)) {
    AdwTabView* view = ADW_TAB_VIEW(tabs->view.get());
    // An index past the last tab is dropped here, because adw_tab_view_get_nth_page accepts only
    // existing positions.
    if (index >= static_cast<std::uint64_t>(adw_tab_view_get_n_pages(view))) return;
    SyncingScope syncing(container.syncing);
    adw_tab_view_set_selected_page(view, adw_tab_view_get_nth_page(view, static_cast<int>(index)));
  } else if (auto* stack = std::get_if<ViewStackState>(&container.state)) {
    // Index 2 asks for "p3". The largest value would wrap to 0 and ask for "p0", the hidden page
    // that belongs to no section.
    if (index == UINT64_MAX) return;
    const std::string name = "p" + std::to_string(index + 1);
    AdwViewStack* view_stack = ADW_VIEW_STACK(stack->stack.get());
    GtkWidget* child = adw_view_stack_get_child_by_name(view_stack, name.c_str());
    if (child == nullptr) return;
    SyncingScope syncing(container.syncing);
    adw_view_stack_set_visible_child(view_stack, child);
  }
}

// The lock goes on the last page in the list. Only navigation views fill in `nav_page`, so for the
// other kinds this ends at the check.
void set_pop_lock(PageContainer& container, bool locked) {
  if (container.pages.empty() || !container.pages.back().nav_page) return;
  set_nav_page_can_pop(GTK_WIDGET(container.pages.back().nav_page.get()), !locked);
}

void set_column_visible(PageContainer& container, bool visible) {
  auto* split = std::get_if<SplitState>(&container.state);
  if (split == nullptr) return;
  // Set first, because show_section_pane below picks the pane and the stack's page from this
  // field.
  split->column_visible = visible;
  arrange_split(*split);
  // The remembered divider only has meaning while column and content stand side by side; stacked,
  // one pane shows at a time.
  if (visible && !split->stacked) {
    gtk_paned_set_position(GTK_PANED(split->inner_paned.get()), split->column_position);
  }
  show_section_pane(container, *split);
}

// Sends each page of the split the size of the pane it sits in.
void report_pane_sizes(const PageContainer& container) {
  const auto* split = std::get_if<SplitState>(&container.state);
  if (split == nullptr) return;
  for (const PageEntry& entry : container.pages) {
    // add_to_split puts pages directly into a pane, so the page's parent is the pane whose size
    // counts.
    GtkWidget* pane = gtk_widget_get_parent(GTK_WIDGET(entry.view.get()));
    if (pane == nullptr || entry.node == 0) continue;
    const int width = gtk_widget_get_width(pane);
    const int height = gtk_widget_get_height(pane);
    // A pane that is hidden or has no size yet reports nothing, so its page keeps the last size it
    // was told.
    if (width <= 0 || height <= 0 || !gtk_widget_get_visible(pane)) continue;
    emit_event(entry.node, qor_core::TreeEvent::Resized{static_cast<double>(width),
                                                        static_cast<double>(height)});
  }
}


}  // namespace

void apply_container_command(GtkWidget* parent, const NavCommand& command) {
  std::shared_ptr<PageContainer> container = page_container_of(parent);
  if (!container) return;
  if (auto* split = std::get_if<SplitState>(&container->state)) {
    // A split gets the first chance at the command; when it answers true the general handling
    // below is skipped.
    if (follow_split_command(*split, command)) return;
  }
  // There is no catch-all handler, so a new kind of change fails to compile until it is given a
  // line here, even if that line does nothing.
  std::visit(Overloaded{
                 [&](const NavCommand::Pop&) {
                   auto* nav = std::get_if<NavViewState>(&container->state);
                   if (nav == nullptr) return;
                   // The pop is the core's own and must not come back as the user's. It works on
                   // the view; the page's entry is erased by remove_container_page when its child
                   // is detached.
                   SyncingScope syncing(container->syncing);
                   nav_view_pop(nav->view);
                 },
                 [&](const NavCommand::SetPopLock& c) { set_pop_lock(*container, c.locked); },
                 [&](const NavCommand::SelectPage& c) { select_page(*container, c.index); },
                 [&](const NavCommand::ReorderPages& c) { sync_container_pages(parent, c.order); },
                 [&](const NavCommand::SetContentListVisible& c) {
                   set_column_visible(*container, c.visible);
                 },
                 // Pages reach the native view when their nodes are attached; titles,
                 // presentations and gates are the pieces' own business.
                 [](const NavCommand::Push&) {},
                 [](const NavCommand::SetTitle&) {},
                 [](const NavCommand::SetPresentation&) {},
                 [](const NavCommand::SetContentListShown&) {},
                 [](const NavCommand::Gate&) {},
             },
             command.change);
}

void set_tab_bar_visible(GtkWidget* parent, bool visible) {
  std::shared_ptr<PageContainer> container = page_container_of(parent);
  if (!container) return;
  if (auto* tabs = std::get_if<TabViewState>(&container->state)) {
    gtk_widget_set_visible(GTK_WIDGET(tabs->bar.get()), visible);
  }
}

namespace {

// The sidebar toggle's own choice: a hidden sidebar stays hidden until it is shown again, and one
// shown comes back at its remembered divider. The pages hear their new pane sizes afterwards.
void show_sidebar(const std::shared_ptr<PageContainer>& container, SplitState& split, bool show) {
  // Both reasons for a hidden sidebar are settled at once: `collapsed` takes the explicit choice
  // and `narrow` is cleared, so an earlier decision by the width rule no longer counts.
  split.collapsed = !show;
  split.narrow = false;
  // Stacked, the sidebar shows only in front; the choice holds once the panes are side by side.
  if (split.stacked) return;
  GtkWidget* sidebar = GTK_WIDGET(split.panes[0].get());
  set_visible_placing_focus(sidebar, show);
  // The position is restored only on showing, from the remembered value and not from wherever the
  // divider stood while the sidebar was hidden.
  if (show) gtk_paned_set_position(GTK_PANED(split.outer_paned.get()), split.sidebar_position);
  // Once GTK has laid the panes out again.
  post_frame_step(
      GTK_WIDGET(split.outer_paned.get()), FrameStep::PaneSizes,
      [weak = std::weak_ptr<PageContainer>(container)] {
        if (std::shared_ptr<PageContainer> alive = weak.lock()) report_pane_sizes(*alive);
      },
      FrameCatchUp::NextFrame);
}

}  // namespace

bool toggle_split_pane(GtkWidget* view) {
  std::shared_ptr<PageContainer> container = page_container_of(view);
  auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
  if (split == nullptr) return false;
  // `collapsed` passed as `show` is the flip: a collapsed sidebar (true) is shown and the field
  // becomes false, and an open one (false) is hidden and the field becomes true.
  show_sidebar(container, *split, split->collapsed);
  return true;
}

bool show_split_panes(GtkWidget* view, bool sidebar, bool column) {
  std::shared_ptr<PageContainer> container = page_container_of(view);
  auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
  if (split == nullptr) return false;
  // The column is arranged before the sidebar, so the size report that show_sidebar posts for
  // side-by-side panes covers both changes.
  set_column_visible(*container, column);
  show_sidebar(container, *split, sidebar);
  return true;
}

}  // namespace qor_toolkit_gtk
