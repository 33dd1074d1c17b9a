// The structural kinds' widgets: navigation containers in their four forms, navigation pages
// and menus, covers, and the kinds of split_panes.cpp.
#include "structure/structural_widgets.hpp"

#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "compat/nav_view.hpp"
#include "frames/frame_coordinator.hpp"
#include "input/signal_events.hpp"
#include "layout/cell_width_callbacks.hpp"
#include "layout/cover_placement.hpp"
#include "layout/layout_records.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_views.hpp"
#include "qor/function.hpp"
#include "qor/num.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/update_records.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "structure/nav_menu.hpp"
#include "structure/page_container.hpp"
#include "structure/stacked_split.hpp"
#include "structure/structure_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

constexpr double kColumnWidthCap = 220;
constexpr int kSidebarPosition = 240;
constexpr int kColumnPosition = 300;
constexpr int kSidebarMinimum = 160;
constexpr int kContentMinimum = 200;
// Without the sidebar the window may be as narrow as an application allows (320): the column
// and the content then make do with less, and what they hold is laid out in what they get.
constexpr int kCompactColumnMinimum = 140;
constexpr int kCompactContentMinimum = 160;

// Lengths handed to GTK: truncated toward zero, clamped, NaN as 0.
int truncated_px(double value) { return qor::sat_cast<int>(value); }

GtkWidget* build_view_stack(PageContainer& container, std::uint64_t node) {
  GtkWidget* stack = adw_view_stack_new();
  gtk_widget_set_vexpand(stack, TRUE);
  GtkWidget* switcher = adw_view_switcher_new();
  adw_view_switcher_set_policy(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_SWITCHER_POLICY_WIDE);
  adw_view_switcher_set_stack(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_STACK(stack));
  gtk_widget_set_halign(switcher, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(switcher, 6);
  gtk_widget_set_margin_bottom(switcher, 6);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), switcher);
  gtk_box_append(GTK_BOX(box), stack);
  qor_core::connect(stack, "notify::visible-child-name",
                    [node, syncing = container.syncing](AdwViewStack* self, GParamSpec*) {
                      if (*syncing || node == 0) return;
                      const char* name = adw_view_stack_get_visible_child_name(self);
                      if (name == nullptr) return;
                      if (auto index = page_index_of_child_name(name)) {
                        emit_event(node, TreeEvent::Selected{*index});
                      }
                    });
  container.state = ViewStackState{GRef<GObject>::retain(G_OBJECT(stack)), {}, {}};
  return box;
}

GtkWidget* build_nav_view(PageContainer& container, std::uint64_t node) {
  GtkWidget* view = new_nav_view();
  qor_core::connect(view, "popped", [node, syncing = container.syncing](GtkWidget*, GtkWidget*) {
    if (*syncing) return;
    emit_event(node, TreeEvent::NavigationBack{true});
  });
  // Escape asks the container to go back; whether it pops is the tree's answer.
  GtkEventController* keys = gtk_event_controller_key_new();
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [node](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
        if (keyval != GDK_KEY_Escape) return FALSE;
        emit_event(node, TreeEvent::NavigationBack{false});
        return TRUE;
      });
  gtk_widget_add_controller(view, keys);
  container.state = NavViewState{view};
  return view;
}

GtkWidget* split_paned(GtkWidget* start, GtkWidget* end, int position) {
  GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  label_with_text_key(paned, "qor_split_view");
  gtk_paned_set_start_child(GTK_PANED(paned), start);
  gtk_paned_set_end_child(GTK_PANED(paned), end);
  gtk_paned_set_resize_start_child(GTK_PANED(paned), FALSE);
  gtk_paned_set_resize_end_child(GTK_PANED(paned), TRUE);
  gtk_paned_set_shrink_start_child(GTK_PANED(paned), FALSE);
  gtk_paned_set_shrink_end_child(GTK_PANED(paned), FALSE);
  gtk_paned_set_position(GTK_PANED(paned), position);
  return paned;
}

// A pane reports each new size to the pages that sit in it.
void report_pane_size(const std::weak_ptr<PageContainer>& weak, GtkWidget* pane) {
  auto last = std::make_shared<std::pair<int, int>>(0, 0);
  set_cell_allocate_hook(
      pane, qor::share_fn<void(int, int)>([weak, pane, last](int width, int height) {
        if (width <= 0 || height <= 0) return;
        if (*last == std::make_pair(width, height)) return;
        *last = {width, height};
        std::shared_ptr<PageContainer> container = weak.lock();
        if (!container) return;
        for (const PageEntry& entry : container->pages) {
          if (gtk_widget_get_parent(GTK_WIDGET(entry.view.get())) != pane || entry.node == 0) {
            continue;
          }
          emit_event(entry.node,
                     TreeEvent::Resized{static_cast<double>(width), static_cast<double>(height)});
        }
      }));
}

int paned_int(GtkPaned* paned, const char* property) {
  int value = 0;
  g_object_get(paned, property, &value, nullptr);
  return value;
}

// Remembers where the user leaves a divider while its pane shows. A narrowing window pushes the
// divider to its largest position: that is not remembered, and once the window widens again the
// divider goes back to the remembered place as far as there is room.
void remember_position(GtkWidget* paned, GtkWidget* pane, std::weak_ptr<PageContainer> weak,
                       int SplitState::*slot) {
  const auto split_of = [weak]() -> std::pair<std::shared_ptr<PageContainer>, SplitState*> {
    std::shared_ptr<PageContainer> container = weak.lock();
    auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
    return {std::move(container), split};
  };
  // Stacked, the panes fill the split one at a time: no divider the user left.
  qor_core::connect(paned, "notify::position", [pane, split_of, slot](GtkPaned* self, GParamSpec*) {
    const auto [held, split] = split_of();
    if (split == nullptr || split->stacked || !gtk_widget_get_visible(pane)) return;
    const int position = gtk_paned_get_position(self);
    const bool pushed = position >= paned_int(self, "max-position") && position < split->*slot;
    if (position > 0 && !pushed) split->*slot = position;
  });
  qor_core::connect(paned, "notify::max-position",
                    [pane, split_of, slot](GtkPaned* self, GParamSpec*) {
                      const auto [held, split] = split_of();
                      if (split == nullptr || split->stacked || !gtk_widget_get_visible(pane)) {
                        return;
                      }
                      const int wanted = std::min(split->*slot, paned_int(self, "max-position"));
                      if (wanted > gtk_paned_get_position(self)) {
                        gtk_paned_set_position(self, wanted);
                      }
                    });
}

bool sidebar_hidden(const SplitState& split) {
  return !gtk_widget_get_visible(GTK_WIDGET(split.panes[0].get()));
}

int compact_column_minimum(const SplitState& split) {
  return std::min(split.column_minimum, kCompactColumnMinimum);
}

// What the compact minimums take off the main part's minimum while the sidebar is hidden.
int compact_saving(const SplitState& split) {
  if (!sidebar_hidden(split)) return 0;
  // Side by side, a column not wanted stays shown in the stack's page not shown.
  const bool column_shown =
      split.column_visible && gtk_widget_get_visible(GTK_WIDGET(split.panes[1].get()));
  const int column = column_shown ? split.column_minimum - compact_column_minimum(split) : 0;
  return column + kContentMinimum - kCompactContentMinimum;
}

// The column and the content take their compact minimums while the sidebar is hidden, whether
// the width rule or the sidebar toggle hid it, and their usual ones while it shows.
void fit_panes_to_sidebar(const SplitState& split) {
  const bool compact = sidebar_hidden(split);
  gtk_widget_set_size_request(GTK_WIDGET(split.panes[1].get()),
                              compact ? compact_column_minimum(split) : split.column_minimum, -1);
  for (const GRef<GObject>& content : {split.panes[2], split.wide_pane}) {
    gtk_widget_set_size_request(GTK_WIDGET(content.get()),
                                compact ? kCompactContentMinimum : kContentMinimum, -1);
  }
}

void follow_sidebar_visibility(GtkWidget* sidebar, std::weak_ptr<PageContainer> weak) {
  qor_core::connect(sidebar, "notify::visible", [weak](GtkWidget*, GParamSpec*) {
    std::shared_ptr<PageContainer> container = weak.lock();
    const auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
    if (split != nullptr) fit_panes_to_sidebar(*split);
  });
}

// The split's sidebar, main part and collapse flags, as the sidebar rule reads them.
SidebarSplit sidebar_view(const SplitState& split) {
  return {
      split.outer_paned, split.main_stack, split.panes[0],
      SidebarCollapse{static_cast<double>(split.sidebar_position), split.collapsed, split.narrow}};
}

// Hides the sidebar while the split is too narrow for it and brings it back once there is room;
// the sidebar toggle's own flag is shared, so a collapsed sidebar stays hidden.
CellAllocateHook sidebar_rule(std::weak_ptr<PageContainer> weak) {
  return qor::share_fn<void(int, int)>([weak](int width, int) {
    std::shared_ptr<PageContainer> container = weak.lock();
    auto* split = container ? std::get_if<SplitState>(&container->state) : nullptr;
    // Stacked, the sidebar shows only in front, whatever the width.
    if (split == nullptr || split->stacked) return;
    SidebarSplit view = sidebar_view(*split);
    int main_min = 0;
    gtk_widget_measure(GTK_WIDGET(view.main.get()), GTK_ORIENTATION_HORIZONTAL, -1, &main_min,
                       nullptr, nullptr, nullptr);
    // The sidebar comes back only where the main part has its usual minimum beside it.
    main_min += compact_saving(*split);
    int sidebar_min = 0;
    if (!split->narrow) {
      gtk_widget_measure(GTK_WIDGET(view.sidebar.get()), GTK_ORIENTATION_HORIZONTAL, -1,
                         &sidebar_min, nullptr, nullptr, nullptr);
    }
    if (!apply_sidebar_width(view.collapse, width, main_min, sidebar_min)) return;
    split->narrow = view.collapse.narrow;
    // In the layout GDK runs again for the split: its frame is drawn with the sidebar it fits.
    post_frame_step(
        GTK_WIDGET(view.outer_paned.get()), FrameStep::SidebarFit,
        [weak] {
          std::shared_ptr<PageContainer> alive = weak.lock();
          auto* now = alive ? std::get_if<SplitState>(&alive->state) : nullptr;
          if (now == nullptr || now->stacked) return;
          SidebarSplit current = sidebar_view(*now);
          apply_sidebar_visibility(current);
        },
        FrameCatchUp::NextFrame);
  });
}

GtkWidget* build_three_pane_split(const std::shared_ptr<PageContainer>& container,
                                  const qor_core::NavProps* props, std::uint64_t node) {
  const bool has_width = props != nullptr && props->content_list_width.has_value();
  const double width = has_width ? *props->content_list_width : kColumnWidthCap;
  const bool shows_column = has_width && (props->content_list_visible);
  GtkWidget* sidebar = new_fill_cell();
  gtk_widget_add_css_class(sidebar, "sidebar-pane");
  gtk_widget_set_size_request(sidebar, kSidebarMinimum, -1);
  GtkWidget* column = new_fill_cell();
  const int column_minimum = truncated_px(std::fmin(width, kColumnWidthCap));
  gtk_widget_set_size_request(column, column_minimum, -1);
  gtk_widget_set_visible(column, shows_column);
  GtkWidget* content = new_fill_cell();
  gtk_widget_set_size_request(content, kContentMinimum, -1);
  GtkWidget* wide = new_fill_cell();
  gtk_widget_set_size_request(wide, kContentMinimum, -1);
  SplitState split;
  split.column_minimum = column_minimum;
  split.column_position = has_width ? truncated_px(width) : kColumnPosition;
  split.sidebar_position = kSidebarPosition;
  split.column_visible = shows_column;
  split.stacked = props != nullptr && props->presentation == qor_core::NavPresentation::Stacked;
  GtkWidget* inner = split_paned(column, content, split.column_position);
  GtkWidget* main = gtk_stack_new();
  // As large as the page it shows: the column kept shown in the page not shown takes no room.
  gtk_stack_set_hhomogeneous(GTK_STACK(main), FALSE);
  gtk_stack_set_vhomogeneous(GTK_STACK(main), FALSE);
  // Both pages show the content, with or without the list column beside it.
  for (GtkWidget* page : {inner, wide}) {
    label_with_text_key(GTK_ACCESSIBLE(gtk_stack_add_child(GTK_STACK(main), page)), "qor_content");
  }
  gtk_stack_set_visible_child(GTK_STACK(main), shows_column ? inner : wide);
  GtkWidget* outer = split_paned(sidebar, main, kSidebarPosition);
  GtkWidget* cell = new_fill_cell();
  attach_cell_child(cell, outer);
  split.outer_paned = GRef<GObject>::retain(G_OBJECT(outer));
  split.main_stack = GRef<GObject>::retain(G_OBJECT(main));
  split.inner_paned = GRef<GObject>::retain(G_OBJECT(inner));
  split.panes = {GRef<GObject>::retain(G_OBJECT(sidebar)), GRef<GObject>::retain(G_OBJECT(column)),
                 GRef<GObject>::retain(G_OBJECT(content))};
  split.wide_pane = GRef<GObject>::retain(G_OBJECT(wide));
  container->state = std::move(split);
  const std::weak_ptr<PageContainer> weak = container;
  set_cell_width_callback(cell, sidebar_rule(weak));
  for (GtkWidget* pane : {sidebar, column, content, wide}) report_pane_size(weak, pane);
  remember_position(outer, sidebar, weak, &SplitState::sidebar_position);
  remember_position(inner, column, weak, &SplitState::column_position);
  follow_sidebar_visibility(sidebar, weak);
  add_split_back_button(container, cell, node);
  return cell;
}

GtkWidget* build_nav_container(qor::AnyRef props, std::uint64_t node) {
  const auto* p = props.get_if<qor_core::NavProps>();
  using qor_core::NavPresentation;
  const NavPresentation style = p != nullptr ? p->presentation : NavPresentation::SideBySide;
  auto container = std::make_shared<PageContainer>();
  GtkWidget* widget = nullptr;
  if (p != nullptr && p->tab_bar) {
    widget = build_tab_view(node, *p->tab_bar, container);
  } else if (qor_core::shows_tabs(style)) {
    widget = build_view_stack(*container, node);
  } else if (style == NavPresentation::Stacked && !(p != nullptr && p->automatic)) {
    widget = build_nav_view(*container, node);
  } else {
    // A view that follows the window's width starts stacked in a narrow window and may go side
    // by side later: the split shows both.
    widget = build_three_pane_split(container, p, node);
  }
  register_page_container(widget, std::move(container));
  return widget;
}

GtkWidget* build_nav_page(qor::AnyRef props, std::uint64_t node) {
  GtkWidget* page = new_layout_fixed();
  auto record = std::make_shared<NavPageRecord>();
  record->node = node;
  if (const auto* p = props.get_if<qor_core::NavPageProps>()) record->props = *p;
  (void)structure_records().nav_pages.insert(page, std::move(record));
  (void)layout_records().placement_exempt.insert(page, node);
  return page;
}

GtkWidget* build_cover(std::string_view kind, qor::AnyRef props, std::uint64_t node) {
  GtkWidget* cover = new_layout_fixed();
  gtk_widget_set_visible(cover, FALSE);
  const auto* p = props.get_if<qor_core::CoverProps>();
  // Recorded where the cover's placement and its events read it.
  register_cover(cover, node, p != nullptr && p->sheet);
  if (p == nullptr) {
    qor_core::warn_missing_renderer(kind, "gtk");
    return cover;
  }
  if (!p->sheet && (p->no_emulation || p->large)) {
    structure_records().escape_dismissable.insert(cover, qor_contract::Marker{});
  }
  return cover;
}

template <class P>
qor_core::PaneRole role_of(qor::AnyRef props) {
  const P* p = props.get_if<P>();
  return p != nullptr ? p->role : qor_core::PaneRole::First;
}

}  // namespace

std::optional<GRef<GObject>> build_structural_widget(qor_core::NativeKind native_kind,
                                                     std::string_view kind, qor::AnyRef props,
                                                     std::uint64_t node) {
  using qor_core::NativeKind;
  GtkWidget* widget = nullptr;
  switch (native_kind) {
    case NativeKind::Nav:
      widget = build_nav_container(props, node);
      break;
    case NativeKind::NavPage:
      widget = build_nav_page(props, node);
      break;
    case NativeKind::NavMenu:
      if (const auto* p = props.get_if<qor_core::NavMenuProps>()) widget = build_nav_menu(*p, node);
      break;
    case NativeKind::List:
      widget = build_list_view(props, node);
      break;
    case NativeKind::Tree:
      widget = build_tree_view(props, node);
      break;
    case NativeKind::Cover:
      widget = build_cover(kind, props, node);
      break;
    case NativeKind::Inspector:
      widget = build_inspector(props, node);
      break;
    case NativeKind::InspectorPane:
      widget = build_pane(role_of<qor_core::InspectorPaneProps>(props), node);
      break;
    case NativeKind::Split:
      widget = build_split(props, node);
      break;
    case NativeKind::SplitPane:
      widget = build_pane(role_of<qor_core::SplitPaneProps>(props), node);
      break;
    default:
      return std::nullopt;
  }
  if (widget == nullptr) return std::nullopt;
  return GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(widget)));
}

void apply_nav_menu_update(GtkWidget* menu, const qor_core::NavMenuUpdate& update) {
  if (const auto* select = std::get_if<qor_core::NavMenuUpdate::Select>(&update.change)) {
    select_nav_menu_row(menu, select->index);
  } else if (const auto* content = std::get_if<qor_core::NavMenuUpdate::Content>(&update.change)) {
    update_nav_menu(menu, content->menu, content->changed_rows);
  }
}

void forget_structural_widget(GtkWidget* widget) {
  StructureRecords* state = structure_records_if_live();
  if (state == nullptr) return;
  (void)state->nav_pages.remove(widget);
}

}  // namespace qor_toolkit_gtk
