// Two-pane splits and inspectors: a GtkPaned between two fill cells inside an outer fill cell,
// whose panes take the children recorded for their slot.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "layout/layout_records.hpp"
#include "layout/qor_cell.hpp"
#include "qor/function.hpp"
#include "qor/num.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "structure/structural_widgets.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// Builds the two-pane split, the inspector and the panes that go into them, and applies later
// updates to the first two. A builder puts a GtkPaned between two fill cells, wraps it in an outer
// cell and returns that cell, which is also the key under which updates find the record. The outer
// cell's allocate hook places the divider once a size is known, while each slot cell's hook passes
// its size to its panes. Hooks, signal handlers and updates share one SplitPlacement, whose
// `placing` flag must be up around every divider move made here after the handler is connected.
int rounded_px(double value) { return qor::to_native_px(value); }

// The divider's first placement once the split knows its extent; `placing` keeps that move
// from being reported as the user's.
struct SplitPlacement {
  double fraction = 0.5;
  // Set by the first placement, after which the allocate hooks leave the divider alone, so a
  // resize does not undo what the user chose. An inspector with a leading panel never sets it, as
  // its divider is placed while it is built.
  bool placed = false;
  bool placing = false;
};

// The user's divider moves: kind 4 with the position, unless the backend is moving it.
void report_divider_moves(GtkWidget* paned, std::uint64_t node,
                          std::shared_ptr<const bool> suppressed) {
  qor_core::connect(paned, "notify::position", [node, suppressed](GtkPaned* self, GParamSpec*) {
    // Read when the signal arrives: GTK notifies from within gtk_paned_set_position, so raising
    // the flag just around that call is enough to silence it.
    if (*suppressed) return;
    emit_event(
        node, qor_core::TreeEvent::ValueChanged{static_cast<double>(gtk_paned_get_position(self))});
  });
}

GtkWidget* make_paned(GtkOrientation orientation, GtkWidget* start, GtkWidget* end,
                      bool resize_start, bool resize_end) {
  GtkWidget* paned = gtk_paned_new(orientation);
  label_with_text_key(paned, "qor_split_view");
  gtk_paned_set_start_child(GTK_PANED(paned), start);
  gtk_paned_set_end_child(GTK_PANED(paned), end);
  gtk_paned_set_resize_start_child(GTK_PANED(paned), resize_start);
  gtk_paned_set_resize_end_child(GTK_PANED(paned), resize_end);
  // Without shrinking, a pane cannot be dragged below its minimum size, which is what gives the
  // size requests set on the slot cells their effect.
  gtk_paned_set_shrink_start_child(GTK_PANED(paned), FALSE);
  gtk_paned_set_shrink_end_child(GTK_PANED(paned), FALSE);
  return paned;
}

// Each slot cell tells the panes attached to its role every new size.
void report_slot_size(GtkWidget* slot_cell, std::uint8_t role,
                      std::weak_ptr<const SlotHostRecord> weak) {
  // Shared by all runs of the hook. It starts at 0 by 0, a size the hook ignores, so the first
  // real size is always reported.
  auto last = std::make_shared<std::pair<int, int>>(0, 0);
  set_cell_allocate_hook(
      slot_cell, qor::share_fn<void(int, int)>([role, weak, last](int width, int height) {
        if (width <= 0 || height <= 0) return;
        if (*last == std::make_pair(width, height)) return;
        *last = {width, height};
        // The record retains the slot cells and this hook belongs to one of them, so a strong
        // pointer here would form a cycle that keeps them all alive.
        std::shared_ptr<const SlotHostRecord> record = weak.lock();
        if (!record) return;
        // The nodes are copied out before any event is sent, so the sending loop does not depend
        // on `children` staying unchanged while handlers run.
        std::vector<std::uint64_t> nodes;
        for (const SlotHostRecord::Attached& pane : record->children) {
          if (pane.slot == role) nodes.push_back(pane.value);
        }
        for (const std::uint64_t node : nodes) {
          emit_event(node, qor_core::TreeEvent::Resized{static_cast<double>(width),
                                                        static_cast<double>(height)});
        }
      }));
}

// The outer cell: its slots are the pane cells, by role.
GtkWidget* outer_cell_over(GtkWidget* paned, GtkWidget* first_slot, GtkWidget* second_slot) {
  GtkWidget* outer = new_fill_cell();
  attach_cell_child(outer, paned);
  auto record = std::make_shared<SlotHostRecord>();
  // The place in `hosts` is the slot number: the first cell is 0 and the second 1, matching the
  // roles given to report_slot_size below and the slots build_pane records.
  record->hosts.push_back(GRef<GObject>::retain(G_OBJECT(first_slot)));
  record->hosts.push_back(GRef<GObject>::retain(G_OBJECT(second_slot)));
  report_slot_size(first_slot, 0, record);
  report_slot_size(second_slot, 1, record);
  // Moved only after both hooks have taken their weak pointers from it; from here on the
  // registry's reference keeps the record alive.
  layout_records().slot_hosts.insert(outer, std::move(record));
  return outer;
}

// What updates of a split or an inspector change, keyed by the outer cell.
struct SplitRecord {
  GRef<GObject> paned;
  std::array<GRef<GObject>, 2> slots;
  double minimum_pane = 80;
  // Lookups hand out a copy of the record, but the pointer still leads to the one state that the
  // allocate hook and the move handler read.
  std::shared_ptr<SplitPlacement> placement;
};

struct InspectorRecord {
  GRef<GObject> paned;
  GRef<GObject> panel;
  // The width asked for at build time. The user's moves do not change it, so showing the panel
  // again returns to this width.
  double panel_width = 280;
  bool leading = false;
  std::shared_ptr<SplitPlacement> placement;
};

struct SplitRegistries {
  qor_contract::WidgetRecords<SplitRecord> splits{"qor-structure-splits",
                                                  qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<InspectorRecord> inspectors{"qor-structure-inspectors",
                                                          qor_contract::OnUnmount::forget};
};

// One set of registries per thread: a widget recorded on one thread is not found from another.
thread_local constinit qor::ThreadSlot<SplitRegistries> t_split_registries{"split registries"};

// Sets the minimum along the split's axis and resets the other to -1, so after a turn the old axis
// keeps no leftover minimum.
void set_minimum_panes(const SplitRecord& record, GtkOrientation orientation) {
  const int minimum = rounded_px(record.minimum_pane);
  for (const GRef<GObject>& slot : record.slots) {
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
      gtk_widget_set_size_request(GTK_WIDGET(slot.get()), minimum, -1);
    } else {
      gtk_widget_set_size_request(GTK_WIDGET(slot.get()), -1, minimum);
    }
  }
}

// Moves the divider to the stored fraction of the paned's length, without reporting the move.
void place_divider(const SplitRecord& record) {
  GtkWidget* paned = GTK_WIDGET(record.paned.get());
  const bool horizontal =
      gtk_orientable_get_orientation(GTK_ORIENTABLE(paned)) == GTK_ORIENTATION_HORIZONTAL;
  const int length = (horizontal ? gtk_widget_get_width(paned) : gtk_widget_get_height(paned)) - 1;
  // Without a size yet, `placed` stays as it was and the divider does not move.
  if (length <= 0) return;
  SplitPlacement& placement = *record.placement;
  placement.placing = true;
  // With a width of 801 and a fraction of 0.25, the length is 800 and the divider goes to 200.
  gtk_paned_set_position(GTK_PANED(paned), rounded_px(length * placement.fraction));
  placement.placing = false;
  placement.placed = true;
}

double clamped_fraction(double fraction) {
  // NaN is tested first because std::fmax(NaN, 0.0) gives 0.0, which would push the divider to the
  // start instead of the middle. Otherwise 1.4 becomes 1.0 and -0.2 becomes 0.0.
  return std::isnan(fraction) ? 0.5 : std::fmin(std::fmax(fraction, 0.0), 1.0);
}

}  // namespace

GtkWidget* build_inspector(qor::AnyRef props, std::uint64_t node) {
  const auto* given = props.get_if<qor_core::InspectorProps>();
  const qor_core::InspectorProps p = given != nullptr ? *given : qor_core::InspectorProps{};
  GtkWidget* panel = new_fill_cell();
  GtkWidget* content = new_fill_cell();
  // The minimum is the panel's width but at most 160: a panel of 280 can be narrowed to 160, while
  // one of 120 keeps 120.
  gtk_widget_set_size_request(panel, qor::sat_cast<int>(std::fmin(p.panel_width, 160)), -1);
  gtk_widget_set_visible(panel, p.panel_visible);
  GtkWidget* paned = p.panel_leading
                         ? make_paned(GTK_ORIENTATION_HORIZONTAL, panel, content, true, false)
                         : make_paned(GTK_ORIENTATION_HORIZONTAL, content, panel, false, true);
  // The content is slot 0 and the panel slot 1 on whichever side the panel sits, so the slot order
  // can differ from the order of the paned's children.
  GtkWidget* outer = outer_cell_over(paned, content, panel);
  auto placement = std::make_shared<SplitPlacement>();
  t_split_registries.get().inspectors.insert(
      outer, InspectorRecord{GRef<GObject>::retain(G_OBJECT(paned)),
                             GRef<GObject>::retain(G_OBJECT(panel)), p.panel_width, p.panel_leading,
                             placement});
  if (p.panel_leading) {
    // Placed before the handler is connected, so this move is not reported and needs no flag.
    gtk_paned_set_position(GTK_PANED(paned), rounded_px(p.panel_width));
    // The pointer aims at `placing` but shares ownership of the whole placement, so the flag lives
    // as long as the handler.
    report_divider_moves(paned, node, std::shared_ptr<const bool>(placement, &placement->placing));
    return outer;
  }
  // The trailing panel gets its width once the inspector knows its own.
  const double panel_width = p.panel_width;
  set_cell_allocate_hook(
      outer, qor::share_fn<void(int, int)>([paned, placement, panel_width](int width, int) {
        if (placement->placed || width <= 0) return;
        placement->placed = true;
        placement->placing = true;
        // At a width of 1000 a panel of 280 puts the divider at 719; at 200 the result would be
        // negative and is held at 0.
        gtk_paned_set_position(GTK_PANED(paned), std::max(0, width - rounded_px(panel_width) - 1));
        placement->placing = false;
      }));
  report_divider_moves(paned, node, std::shared_ptr<const bool>(placement, &placement->placing));
  return outer;
}

GtkWidget* build_split(qor::AnyRef props, std::uint64_t node) {
  const auto* given = props.get_if<qor_core::SplitProps>();
  const qor_core::SplitProps p = given != nullptr ? *given : qor_core::SplitProps{};
  GtkWidget* first = new_fill_cell();
  GtkWidget* second = new_fill_cell();
  const GtkOrientation orientation = p.orientation == qor_core::Orientation::Vertical
                                         ? GTK_ORIENTATION_VERTICAL
                                         : GTK_ORIENTATION_HORIZONTAL;
  GtkWidget* paned = make_paned(orientation, first, second, true, true);
  GtkWidget* outer = outer_cell_over(paned, first, second);
  auto placement = std::make_shared<SplitPlacement>();
  // NaN keeps the middle: a fraction outside [0, 1] is clamped.
  placement->fraction = clamped_fraction(p.fraction);
  SplitRecord record{
      GRef<GObject>::retain(G_OBJECT(paned)),
      {GRef<GObject>::retain(G_OBJECT(first)), GRef<GObject>::retain(G_OBJECT(second))},
      p.minimum_pane,
      placement};
  // Has to come before the record is moved into the registry, which leaves this one's references
  // empty.
  set_minimum_panes(record, orientation);
  t_split_registries.get().splits.insert(outer, std::move(record));
  set_cell_allocate_hook(
      outer, qor::share_fn<void(int, int)>([paned, placement, orientation](int width, int height) {
        if (placement->placed) return;
        const int extent =
            std::max(0, (orientation == GTK_ORIENTATION_HORIZONTAL ? width : height) - 1);
        // A split without room along its axis stays unplaced, and a later allocation tries again.
        if (extent <= 0) return;
        placement->placed = true;
        placement->placing = true;
        gtk_paned_set_position(GTK_PANED(paned),
                               rounded_px(static_cast<double>(extent) * placement->fraction));
        placement->placing = false;
      }));
  report_divider_moves(paned, node, std::shared_ptr<const bool>(placement, &placement->placing));
  return outer;
}

GtkWidget* build_pane(qor_core::PaneRole role, std::uint64_t node) {
  GtkWidget* pane = new_layout_fixed();
  // Roles other than Second fall into slot 0.
  const std::uint8_t slot = role == qor_core::PaneRole::Second ? 1 : 0;
  layout_records().child_slots.insert(pane, SlotChoice{node, slot});
  return pane;
}

void update_split(GtkWidget* split, const qor_core::SplitUpdate& update) {
  // A widget without a split record, such as an inspector, is left as it is.
  const std::optional<SplitRecord> record = t_split_registries.get().splits.lookup(split);
  if (!record) return;
  if (const auto* turn = std::get_if<qor_core::SplitUpdate::Orientation>(&update.change)) {
    const GtkOrientation orientation = turn->orientation == qor_core::Orientation::Vertical
                                           ? GTK_ORIENTATION_VERTICAL
                                           : GTK_ORIENTATION_HORIZONTAL;
    gtk_orientable_set_orientation(GTK_ORIENTABLE(record->paned.get()), orientation);
    // Follows the turn with the same minimum on the new axis; place_divider below then reads the
    // paned's new orientation to choose width or height.
    set_minimum_panes(*record, orientation);
  } else if (const auto* moved = std::get_if<qor_core::SplitUpdate::Fraction>(&update.change)) {
    // Stored even before the first placement, where the allocate hook picks it up. Only this and
    // the build write the fraction, so a later turn returns the divider to the last fraction asked
    // for, not to where the user dragged it.
    record->placement->fraction = clamped_fraction(moved->fraction);
  }
  // Before its first placement the divider waits for the split's size.
  if (record->placement->placed) place_divider(*record);
}

void update_inspector(GtkWidget* inspector, const qor_core::InspectorUpdate& update) {
  const std::optional<InspectorRecord> record =
      t_split_registries.get().inspectors.lookup(inspector);
  if (!record) return;
  gtk_widget_set_visible(GTK_WIDGET(record->panel.get()), update.panel_visible);
  // A hidden panel needs no divider; its place is worked out anew when it shows.
  if (!update.panel_visible) return;
  GtkPaned* paned = GTK_PANED(record->paned.get());
  const int panel = rounded_px(record->panel_width);
  SplitPlacement& placement = *record->placement;
  placement.placing = true;
  if (record->leading) {
    // The leading panel starts at the paned's origin, so its width is the position and the
    // inspector's own width is not needed.
    gtk_paned_set_position(paned, panel);
  } else if (const int width = gtk_widget_get_width(inspector); width >= 1) {
    // The same sum as in the build hook. With no width yet this is skipped, and the hook places
    // the divider at the first allocation.
    gtk_paned_set_position(paned, std::max(width - panel - 1, 0));
  }
  placement.placing = false;
}

}  // namespace qor_toolkit_gtk
