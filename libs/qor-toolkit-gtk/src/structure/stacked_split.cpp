#include "structure/stacked_split.hpp"

#include <adwaita.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corrections/removed_focus.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "shell/window_title.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::NavCommand;

GtkWidget* pane_widget(const qor_core::GRef<GObject>& object) { return GTK_WIDGET(object.get()); }

bool column_behind(const SplitState& split) {
  return split.column_in_front && split.column_visible;
}

// Shows `pane`, putting its divider back where the user left it when it was hidden.
void show_beside(GtkWidget* pane, GtkWidget* paned, int position) {
  if (gtk_widget_get_visible(pane)) return;
  gtk_widget_set_visible(pane, TRUE);
  gtk_paned_set_position(GTK_PANED(paned), position);
}

void arrange_side_by_side(SplitState& split) {
  GtkWidget* sidebar = pane_widget(split.panes[0]);
  GtkWidget* column = pane_widget(split.panes[1]);
  gtk_widget_set_visible(pane_widget(split.main_stack), TRUE);
  gtk_widget_set_visible(pane_widget(split.panes[2]), TRUE);
  if (split.column_visible) {
    show_beside(column, pane_widget(split.inner_paned), split.column_position);
  } else {
    // The main stack shows the wide pane instead. The column stays shown behind it: hidden, GTK
    // would restyle all of it, and the content beside it, each time it came back.
    place_focus_leaving(column);
  }
  if (!split.collapsed && !split.narrow) {
    show_beside(sidebar, pane_widget(split.outer_paned), split.sidebar_position);
  } else {
    set_visible_placing_focus(sidebar, false);
  }
}

// The pane in front shows before the others hide, so a focus leaving them finds it shown.
void arrange_stacked(const SplitState& split) {
  const SplitFront front = split_front(split);
  const bool column = split.column_visible && front == SplitFront::Column;
  const bool page = front == SplitFront::Page;
  const struct {
    GtkWidget* widget;
    bool shown;
  } panes[] = {
      {pane_widget(split.panes[0]), front == SplitFront::Sidebar},
      {pane_widget(split.main_stack), front != SplitFront::Sidebar},
      {pane_widget(split.panes[1]), column},
      {pane_widget(split.panes[2]), page},
  };
  for (const auto& pane : panes) {
    if (pane.shown) gtk_widget_set_visible(pane.widget, TRUE);
  }
  for (const auto& pane : panes) {
    if (!pane.shown) set_visible_placing_focus(pane.widget, false);
  }
}

// Side by side again: the dividers go back where the user left them.
void leave_stacked(SplitState& split) {
  split.stacked = false;
  split.sidebar_in_front = false;
  // The view forgets its list in front as it goes side by side; the width rule decides the
  // sidebar anew.
  split.column_in_front = false;
  split.narrow = false;
  arrange_side_by_side(split);
  gtk_paned_set_position(GTK_PANED(pane_widget(split.outer_paned)), split.sidebar_position);
  if (split.column_visible) {
    gtk_paned_set_position(GTK_PANED(pane_widget(split.inner_paned)), split.column_position);
  }
}

// Puts the button first at the start of the header bar, after the window's own controls there.
void pack_first(GtkWidget* header_bar, GtkWidget* button) {
  adw_header_bar_pack_start(ADW_HEADER_BAR(header_bar), button);
  GtkWidget* box = gtk_widget_get_parent(button);
  if (box == nullptr || !GTK_IS_BOX(box)) return;
  GtkWidget* after = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(box);
       child != nullptr && child != button && GTK_IS_WINDOW_CONTROLS(child);
       child = gtk_widget_get_next_sibling(child)) {
    after = child;
  }
  gtk_box_reorder_child_after(GTK_BOX(box), button, after);
}

void collect_list_boxes(GtkWidget* top, std::vector<GtkWidget*>& out) {
  if (GTK_IS_LIST_BOX(top)) out.push_back(top);
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    collect_list_boxes(child, out);
  }
}

void take_out_of_header_bar(GtkWidget* button) {
  if (gtk_widget_get_parent(button) == nullptr) return;
  if (GtkWidget* bar = gtk_widget_get_ancestor(button, ADW_TYPE_HEADER_BAR)) {
    adw_header_bar_remove(ADW_HEADER_BAR(bar), button);
  }
}

// A section picked in the sections shown in front brings its content back in front, also when it
// is the open section already, which the view hears nothing of.
void follow_section_picks(const std::weak_ptr<PageContainer>& weak, GtkWidget* sidebar) {
  static constexpr const char* kFollowedKey = "qor-split-follows-picks";
  std::vector<GtkWidget*> lists;
  collect_list_boxes(sidebar, lists);
  for (GtkWidget* list : lists) {
    if (g_object_get_data(G_OBJECT(list), kFollowedKey) != nullptr) continue;
    g_object_set_data(G_OBJECT(list), kFollowedKey, GINT_TO_POINTER(1));
    qor_core::connect(list, "row-activated", [weak](GtkListBox*, GtkListBoxRow*) {
      std::shared_ptr<PageContainer> container = weak.lock();
      auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
      if (split == nullptr || !split->sidebar_in_front) return;
      split->sidebar_in_front = false;
      arrange_split(*split);
    });
  }
}

// The back button that took the user up is gone with the pane it served: the focus goes on from
// the open section's row, as the sections show it.
void focus_open_section(GtkWidget* sidebar) {
  std::vector<GtkWidget*> lists;
  collect_list_boxes(sidebar, lists);
  for (GtkWidget* list : lists) {
    if (GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list))) {
      gtk_widget_grab_focus(GTK_WIDGET(row));
      return;
    }
  }
}

// One step up: from a page over the list back to the list, which the view does as it closes the
// page; from the list, or a page without one, to the sections, which the view may follow (a view
// whose sections can all be closed does) and which is shown here in any case.
void go_back(const std::weak_ptr<PageContainer>& weak, std::uint64_t node) {
  std::shared_ptr<PageContainer> container = weak.lock();
  auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
  if (split == nullptr) return;
  const bool to_list = split_front(*split) == SplitFront::Page && column_behind(*split);
  emit_event(node, qor_core::TreeEvent::NavigationBack{false});
  if (to_list || !split->stacked) return;
  GtkWidget* sidebar = pane_widget(split->panes[0]);
  split->sidebar_in_front = true;
  arrange_split(*split);
  follow_section_picks(weak, sidebar);
  focus_open_section(sidebar);
}

}  // namespace

SplitFront split_front(const SplitState& split) {
  if (split.sidebar_in_front) return SplitFront::Sidebar;
  if (!split.page_titles.empty()) return SplitFront::Page;
  if (column_behind(split)) return SplitFront::Column;
  return SplitFront::Sidebar;
}

void arrange_split(SplitState& split) {
  if (split.stacked) {
    arrange_stacked(split);
  } else {
    arrange_side_by_side(split);
  }
  if (!split.back_button) return;
  GtkWidget* back = pane_widget(split.back_button);
  const SplitFront front = split_front(split);
  gtk_widget_set_visible(back, split.stacked && front != SplitFront::Sidebar);
  // Stacked, the page in front titles the window, as a page pushed in a navigation view does.
  std::optional<std::string> title;
  if (split.stacked && front == SplitFront::Page) title = split.page_titles.back();
  show_page_title(back, title);
}

bool follow_split_command(SplitState& split, const NavCommand& command) {
  if (const auto* set = std::get_if<NavCommand::SetPresentation>(&command.change)) {
    const bool stacked = set->presentation == qor_core::NavPresentation::Stacked;
    if (stacked == split.stacked) return true;
    if (stacked) {
      split.stacked = true;
    } else {
      leave_stacked(split);
    }
  } else if (const auto* shown = std::get_if<NavCommand::SetContentListShown>(&command.change)) {
    split.column_in_front = shown->shown;
    // A list or a page the view brings forward comes in front of the sections.
    if (shown->shown) split.sidebar_in_front = false;
  } else if (const auto* push = std::get_if<NavCommand::Push>(&command.change)) {
    split.page_titles.push_back(push->title);
    split.sidebar_in_front = false;
  } else if (std::holds_alternative<NavCommand::Pop>(command.change)) {
    if (!split.page_titles.empty()) split.page_titles.pop_back();
  } else if (const auto* titled = std::get_if<NavCommand::SetTitle>(&command.change)) {
    if (!split.page_titles.empty()) split.page_titles.back() = titled->title.value_or("");
  } else {
    return false;
  }
  arrange_split(split);
  return true;
}

void add_split_back_button(const std::shared_ptr<PageContainer>& container, GtkWidget* split_cell,
                           std::uint64_t node) {
  auto* split = std::get_if<SplitState>(&container->state);
  if (split == nullptr) return;
  GtkWidget* button = gtk_button_new_from_icon_name("go-previous-symbolic");
  const std::string back = qor_reactive::untracked([] { return qor_localization::tr("qor_back"); });
  gtk_widget_set_tooltip_text(button, back.c_str());
  label_with_text_key(button, "qor_back");
  gtk_widget_set_visible(button, FALSE);
  qor_core::connect(
      button, "clicked",
      [node, weak = std::weak_ptr<PageContainer>(container)](GtkButton*) { go_back(weak, node); });
  split->back_button = qor_core::GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(button)));
  arrange_split(*split);
  // The window's header bar is known once the split shows in a window; a split stacked from the
  // start titles it then.
  const auto held = qor_core::GRef<GObject>::retain(G_OBJECT(button));
  qor_core::connect(split_cell, "map",
                    [held, weak = std::weak_ptr<PageContainer>(container)](GtkWidget* cell) {
                      GtkWidget* widget = GTK_WIDGET(held.get());
                      if (gtk_widget_get_parent(widget) != nullptr) return;
                      GtkWidget* header_bar = header_bar_of(cell);
                      if (header_bar == nullptr) return;
                      pack_first(header_bar, widget);
                      std::shared_ptr<PageContainer> alive = weak.lock();
                      auto* shown = alive ? std::get_if<SplitState>(&alive->state) : nullptr;
                      if (shown != nullptr) arrange_split(*shown);
                    });
  qor_core::connect(split_cell, "destroy",
                    [held](GtkWidget*) { take_out_of_header_bar(GTK_WIDGET(held.get())); });
}

}  // namespace qor_toolkit_gtk
