// A window's header-bar toolbar: the start and end boxes, item widgets inserted and removed by
// structural operations, and patches applied to one item's widget.
#include <adwaita.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corrections/removed_focus.hpp"
#include "qor/function.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/toolbar_rebuild.hpp"
#include "shell/shell_records.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk {
namespace {

using Record = std::shared_ptr<ToolbarRecord>;

// Takes the item boxes out of the header bar; the registry in `ToolbarState` is given this as its
// callback. The record holds the bar weakly, so a bar already gone leaves nothing to do.
void take_boxes_out(Record record) {
  if (!record) return;
  const qor_core::GRef<GtkWidget> held = record->header_bar.lock();
  if (!held) return;
  auto* bar = ADW_HEADER_BAR(held.get());
  // The list copies the references, so each box outlives its removal. `adw_header_bar_remove`
  // needs a child of the bar, hence the parent test.
  for (const qor_core::GRef<GtkWidget>& box : {record->start_box, record->end_box}) {
    if (box && gtk_widget_get_parent(box.get()) != nullptr) {
      adw_header_bar_remove(bar, box.get());
    }
  }
}

struct ToolbarState {
  qor_contract::WidgetRecords<Record> toolbars{"qor-toolbar-toolbars",
                                               qor_contract::OnUnmount::forget,
                                               qor::share_fn<void(Record)>(&take_boxes_out)};
};

thread_local constinit qor::ThreadSlot<ToolbarState> t_toolbars{"toolbar registry"};

// Every placement but these two goes to the end box.
bool at_start(const qor_core::ItemSpec& item) {
  return item.placement == qor_core::ToolbarPlacement::Start ||
         item.placement == qor_core::ToolbarPlacement::StartSecondary;
}

// Brings one widget to a patch. A text, active, selected or placeholder patch that does not fit
// the widget's type does nothing. Text, toggle and selection changes run under `syncing`, the same
// flag `build_toolbar_item` is given.
void apply_patch_to_widget(GtkWidget* widget, const qor_core::ItemPatch& patch,
                           const std::shared_ptr<bool>& syncing) {
  namespace p = qor_core::patch;
  if (std::holds_alternative<p::Focus>(patch)) {
    gtk_widget_grab_focus(widget);
  } else if (const auto* text = std::get_if<p::Text>(&patch)) {
    // Setting equal text would still replace the contents and disturb the cursor.
    if (GTK_IS_SEARCH_ENTRY(widget) && text->text != gtk_editable_get_text(GTK_EDITABLE(widget))) {
      SyncFlagScope scope(syncing);
      gtk_editable_set_text(GTK_EDITABLE(widget), text->text.c_str());
    }
  } else if (const auto* active = std::get_if<p::Active>(&patch)) {
    if (GTK_IS_TOGGLE_BUTTON(widget) &&
        static_cast<bool>(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))) != active->on) {
      SyncFlagScope scope(syncing);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), active->on);
    }
  } else if (const auto* selected = std::get_if<p::Selected>(&patch)) {
    // A choice group is a box of toggle buttons. `position` counts every child, toggle or not:
    // index 1 of three buttons gives off, on, off.
    if (!GTK_IS_BOX(widget)) return;
    SyncFlagScope scope(syncing);
    std::size_t position = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child), ++position) {
      if (GTK_IS_TOGGLE_BUTTON(child)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(child), position == selected->index);
      }
    }
  } else if (const auto* enabled = std::get_if<p::Enabled>(&patch)) {
    gtk_widget_set_sensitive(widget, enabled->enabled);
  } else if (const auto* label = std::get_if<p::Label>(&patch)) {
    // A button without a label may show an icon, which a label would replace, so only its tooltip
    // and accessible name change.
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr) {
      gtk_button_set_label(GTK_BUTTON(widget), label->label.c_str());
    }
    gtk_widget_set_tooltip_text(widget, label->tooltip.value_or(label->label).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label->label.c_str(), -1);
  } else if (const auto* placeholder = std::get_if<p::Placeholder>(&patch)) {
    if (GTK_IS_SEARCH_ENTRY(widget)) {
      g_object_set(widget, "placeholder-text", placeholder->placeholder.c_str(), nullptr);
      // The prompt is also the field's name for a screen reader.
      gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     placeholder->placeholder.c_str(), -1);
    }
  }
}

// How many removed items keep their widget: a page's few items, not every item a bar ever had.
constexpr std::size_t kParkedLimit = 16;

// The box drops its reference on removal, so a caller that still needs the widget must hold its
// own. A widget with no parent, or whose parent is not a box, is left alone.
void take_out_of_box(GtkWidget* widget) {
  if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_BOX(parent)) {
    gtk_box_remove(GTK_BOX(parent), widget);
  }
}

void drop_parked(ToolbarRecord& record, std::string_view id) {
  std::erase_if(record.parked, [&](const ParkedItem& parked) {
    if (parked.spec.id != id) return false;
    // Out of the box before the entry goes, as the box would otherwise keep a hidden widget that
    // no record tracks.
    take_out_of_box(parked.widget.get());
    return true;
  });
}

// Keeps a removed item's widget, hidden in its box, for `take_parked` to bring back. Dropping an
// older entry first keeps ids unique in the list.
void park(ToolbarRecord& record, qor_core::ItemSpec spec, qor_core::GRef<GtkWidget> widget) {
  drop_parked(record, spec.id);
  // The focus, when inside, goes where a removed widget's would.
  set_visible_placing_focus(widget.get(), false);
  record.parked.push_back(ParkedItem{std::move(spec), std::move(widget)});
  // New entries go to the back, so the front is the one parked longest: a 17th entry evicts it.
  if (record.parked.size() > kParkedLimit) {
    take_out_of_box(record.parked.front().widget.get());
    record.parked.erase(record.parked.begin());
  }
}

// Whether `parked`'s widget is what a new widget built for `wanted` would be once its enabled flag
// and live state are set: the texts a widget is built with are not all patched in place (a
// menu button's label, a search field's name), nor a choice group's enabled flag.
bool reusable(const qor_core::ItemSpec& parked, const qor_core::ItemSpec& wanted) {
  if (!qor_core::same_item_shape(parked, wanted) || parked.label != wanted.label ||
      parked.tooltip != wanted.tooltip) {
    return false;
  }
  if (const auto* search = std::get_if<qor_core::item::Search>(&wanted.kind)) {
    if (search->placeholder != std::get<qor_core::item::Search>(parked.kind).placeholder) {
      return false;
    }
  }
  return parked.enabled == wanted.enabled ||
         !std::holds_alternative<qor_core::item::Picker>(wanted.kind);
}

// The parked widget of `wanted`'s id brought to `wanted`, or null when there is none fit to show
// it (an unfit one goes).
qor_core::GRef<GtkWidget> take_parked(ToolbarRecord& record, const qor_core::ItemSpec& wanted) {
  const auto found =
      std::find_if(record.parked.begin(), record.parked.end(),
                   [&](const ParkedItem& parked) { return parked.spec.id == wanted.id; });
  if (found == record.parked.end()) return {};
  // The entry leaves the parked list whether it is reused or not, so an unfit widget cannot be
  // found again.
  ParkedItem parked = std::move(*found);
  record.parked.erase(found);
  if (!reusable(parked.spec, wanted)) {
    take_out_of_box(parked.widget.get());
    return {};
  }
  GtkWidget* widget = parked.widget.get();
  if (parked.spec.enabled != wanted.enabled) gtk_widget_set_sensitive(widget, wanted.enabled);
  // The live state is set from the item whatever the parked widget last showed: the user may have
  // changed the widget since, which the core records without patching it back.
  namespace p = qor_core::patch;
  if (const auto* toggle = std::get_if<qor_core::item::Toggle>(&wanted.kind)) {
    apply_patch_to_widget(widget, p::Active{wanted.id, toggle->on}, record.syncing);
  } else if (const auto* search = std::get_if<qor_core::item::Search>(&wanted.kind)) {
    apply_patch_to_widget(widget, p::Text{wanted.id, search->text}, record.syncing);
  } else if (const auto* picker = std::get_if<qor_core::item::Picker>(&wanted.kind)) {
    apply_patch_to_widget(widget, p::Selected{wanted.id, picker->selected}, record.syncing);
  }
  // A member of a local is not moved implicitly; without `std::move` this would copy the
  // reference.
  return std::move(parked.widget);
}

// Takes an item out of the record and parks its widget if that is still in a box. An id without a
// widget has only its spec removed.
void remove_item(ToolbarRecord& record, const std::string& id) {
  std::optional<qor_core::ItemSpec> spec = record.specs.remove(id);
  const auto found = record.widgets.find(id);
  if (found == record.widgets.end()) return;
  qor_core::GRef<GtkWidget> widget = std::move(found->second);
  record.widgets.erase(found);
  GtkWidget* parent = gtk_widget_get_parent(widget.get());
  if (spec && parent != nullptr && GTK_IS_BOX(parent)) {
    park(record, std::move(*spec), std::move(widget));
  } else {
    take_out_of_box(widget.get());
  }
}

// Shows an item at `index` of the record's list, with its parked widget if that fits and a new one
// if not. `index` counts the items of both boxes, so the place within one box is worked out from
// the neighbours.
void insert_item(ToolbarRecord& record, const qor_core::ItemSpec& item, std::size_t index) {
  qor_core::GRef<GtkWidget> held = take_parked(record, item);
  const bool reused = static_cast<bool>(held);
  if (!reused) held = qor_core::GRef<GtkWidget>::retain(build_toolbar_item(item, record.syncing));
  GtkWidget* widget = held.get();
  const bool start = at_start(item);
  GtkWidget* box = (start ? record.start_box : record.end_box).get();

  // After the nearest earlier item of the same group that has a widget; first otherwise.
  GtkWidget* sibling = nullptr;
  const auto& specs = record.specs.items();
  for (std::size_t at = std::min(index, specs.size()); at > 0; --at) {
    const qor_core::ItemSpec& earlier = specs[at - 1];
    // Items of the other box do not count: with A at the start, B at the end and C at the start,
    // an end item inserted at 3 passes C and lands after B.
    if (at_start(earlier) != start) continue;
    const auto found = record.widgets.find(earlier.id);
    if (found != record.widgets.end() && gtk_widget_get_parent(found->second.get()) == box) {
      sibling = found->second.get();
    }
    break;
  }
  // A widget still in the right box is only reordered, which spares it leaving the widget tree;
  // any other must be without a parent before the insert. A null sibling puts it first in both
  // branches. Parking hid it, so it is shown again.
  if (reused && gtk_widget_get_parent(widget) == box) {
    gtk_box_reorder_child_after(GTK_BOX(box), widget, sibling);
    gtk_widget_set_visible(widget, TRUE);
  } else {
    take_out_of_box(widget);
    gtk_widget_set_visible(widget, TRUE);
    gtk_box_insert_child_after(GTK_BOX(box), widget, sibling);
  }

  record.specs.insert(index, item);
  // An item inserted under an id that already has a widget takes over the map entry, and the
  // displaced widget leaves its box. The comparison keeps the one just placed from being taken
  // out.
  qor_core::GRef<GtkWidget> replaced = std::exchange(record.widgets[item.id], std::move(held));
  if (replaced && replaced.get() != widget) take_out_of_box(replaced.get());
}

// Whether the box shows an item: parked widgets stay in it hidden.
bool shows_an_item(GtkWidget* box) {
  for (GtkWidget* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Asks the child's own flag. `gtk_widget_is_visible` would also ask the ancestors, and a box
    // hidden while empty would then never be shown again.
    if (gtk_widget_get_visible(child)) return true;
  }
  return false;
}

GtkWidget* new_item_box() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  return box;
}

}  // namespace

qor_contract::WidgetRecords<std::shared_ptr<ToolbarRecord>>& toolbar_registry() {
  return t_toolbars.get().toolbars;
}

// Applies the operations in order, so each insert index refers to the list as the earlier ones
// left it. Returns nothing when the bar has no record, otherwise whether its list is now empty,
// which tells `set_window_header_items` to drop the record.
std::optional<bool> sync_toolbar_box(GtkWidget* header_bar,
                                     const std::vector<qor_core::ToolbarOp>& operations) {
  // The record is shared: item widgets are built and placed without holding the registry.
  const auto record = toolbar_registry().lookup(header_bar);
  if (!record) return std::nullopt;
  for (const qor_core::ToolbarOp& operation : operations) {
    if (const auto* remove = std::get_if<qor_core::toolbar_op::Remove>(&operation)) {
      remove_item(**record, remove->id);
    } else {
      const auto& insert = std::get<qor_core::toolbar_op::Insert>(operation);
      insert_item(**record, insert.item, insert.index);
    }
  }
  // An empty box would still take the header bar's spacing beside it.
  for (const qor_core::GRef<GtkWidget>& box : {(*record)->start_box, (*record)->end_box}) {
    if (box) gtk_widget_set_visible(box.get(), shows_an_item(box.get()));
  }
  return (*record)->specs.empty();
}

// False only when the bar has no record; an item without a widget still returns true. The stored
// specs are given the patch as well as the widget, because `sync_window_header_items` later
// compares against them.
bool patch_toolbar_widgets(GtkWidget* header_bar, const qor_core::ItemPatch& patch) {
  const auto record = toolbar_registry().lookup(header_bar);
  if (!record) return false;
  (void)qor_core::patch_items((*record)->specs, patch);
  const auto found = (*record)->widgets.find(std::string(qor_core::patch_item_id(patch)));
  if (found == (*record)->widgets.end()) return true;
  // Held through the patch, since a signal it sets off may change the record.
  const qor_core::GRef<GtkWidget> widget = found->second;
  apply_patch_to_widget(widget.get(), patch, (*record)->syncing);
  return true;
}

// Null unless the widget is in a window whose recorded header bar is an Adwaita one. The pointer
// is borrowed.
GtkWidget* header_bar_of(GtkWidget* widget) {
  if (widget == nullptr) return nullptr;
  GtkRoot* root = gtk_widget_get_root(widget);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return nullptr;
  const auto header = shell_records().header_bars.lookup(GTK_WIDGET(root));
  if (!header || !header->header_bar || !ADW_IS_HEADER_BAR(header->header_bar.get())) {
    return nullptr;
  }
  return header->header_bar.get();
}

bool set_window_header_items(GtkWidget* widget,
                             const std::vector<qor_core::ToolbarOp>& operations) {
  GtkWidget* header_bar = header_bar_of(widget);
  if (header_bar == nullptr) return false;
  // The first call for a bar builds its record and packs both boxes; later calls reuse them while
  // the record lasts.
  if (!toolbar_registry().contains(header_bar)) {
    auto record = std::make_shared<ToolbarRecord>();
    record->header_bar.set(header_bar);
    GtkWidget* start = new_item_box();
    GtkWidget* end = new_item_box();
    // The record keeps its own reference beside the bar's, so a box survives being taken out of
    // the bar.
    record->start_box = qor_core::GRef<GtkWidget>::retain(start);
    record->end_box = qor_core::GRef<GtkWidget>::retain(end);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header_bar), start);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header_bar), end);
    toolbar_registry().insert(header_bar, std::move(record));
  }
  // An empty toolbar gives up its record, parked widgets included. The next items start again with
  // new boxes.
  if (sync_toolbar_box(header_bar, operations).value_or(false)) {
    (void)toolbar_registry().remove(header_bar);
  }
  return true;
}

// Compares the wanted items with those shown and passes on only the differences. Items match by
// their whole spec, so one changed field means a remove and an insert, across which parking may
// keep the widget.
bool sync_window_header_items(GtkWidget* widget, const qor_core::ItemSpecList& items) {
  GtkWidget* header_bar = header_bar_of(widget);
  if (header_bar == nullptr) return false;
  std::vector<qor_core::ItemSpec> shown;
  if (const auto record = toolbar_registry().lookup(header_bar)) {
    shown = (*record)->specs.items();
  }
  const auto kept_of = [](const std::vector<qor_core::ItemSpec>& from,
                          const std::vector<qor_core::ItemSpec>& in) {
    std::vector<qor_core::ItemSpec> kept;
    for (const qor_core::ItemSpec& item : from) {
      if (std::find(in.begin(), in.end(), item) != in.end()) kept.push_back(item);
    }
    return kept;
  };
  // Unchanged items stay where they are unless their order changed; then all are rebuilt.
  std::vector<qor_core::ItemSpec> kept = kept_of(shown, items.items());
  // Shown A, B, C and wanted A, C, D keep A, C in both orders: B is removed and D inserted at 2.
  // Shown A, B and wanted B, A differ in order, so both are removed and inserted again.
  if (kept != kept_of(items.items(), shown)) kept.clear();
  const auto is_kept = [&](const qor_core::ItemSpec& item) {
    return std::find(kept.begin(), kept.end(), item) != kept.end();
  };
  std::vector<qor_core::ToolbarOp> operations;
  // Removals come first: what is left is the kept items in order, so inserting by rising index
  // puts each new item at its final place. It also parks widgets in time for the inserts to take
  // them.
  for (const qor_core::ItemSpec& item : shown) {
    if (!is_kept(item)) operations.push_back(qor_core::toolbar_op::Remove{item.id});
  }
  for (std::size_t index = 0; index < items.size(); ++index) {
    const qor_core::ItemSpec& item = items.items()[index];
    if (!is_kept(item)) operations.push_back(qor_core::toolbar_op::Insert{item, index});
  }
  // With nothing to change it succeeds without creating a record.
  return operations.empty() || set_window_header_items(widget, operations);
}

// False when there is no header bar or no toolbar record for it.
bool patch_window_toolbar(GtkWidget* widget, const qor_core::ItemPatch& patch) {
  GtkWidget* header_bar = header_bar_of(widget);
  return header_bar != nullptr && patch_toolbar_widgets(header_bar, patch);
}

}  // namespace qor_toolkit_gtk
