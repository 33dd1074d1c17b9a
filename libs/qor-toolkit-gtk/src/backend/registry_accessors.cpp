// The per-thread registries behind the widget callbacks' short accessors.
#include "backend/registry_accessors.hpp"

#include <unordered_map>
#include <utility>

#include "layout/layout_records.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Keeps per-thread records for list items, scroll requests, navigation cells and drag sources, and
// hands them to widget callbacks through free functions. The accessors reach the shared
// AccessorRegistries through registries(); pane slots, pickers and text areas live in registries
// defined elsewhere. Where a removal has a follow-up, such as a disconnect or an unbind callback,
// the entry is taken out first and the follow-up works on the local copy.
struct ItemHandler {
  qor_core::GRef<GObject> object;
  gulong handler = 0;
};

struct AccessorRegistries {
  qor_contract::ObjectRecords<ItemHandler> item_handlers{"qor-backend-item-handlers",
                                                         qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<ItemRecord> item_records{"qor-backend-item-records",
                                                       qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::uint64_t> scroll_requests{"qor-backend-scroll-requests",
                                                             qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_core::GRef<GObject>> nav_cells{"qor-backend-nav-cells",
                                                                 qor_contract::OnUnmount::keep};
  qor::BorrowCell<std::unordered_map<std::uint64_t, DragPayload>> drag_sources;
};
thread_local constinit qor::ThreadSlot<AccessorRegistries> t_accessors{"registry accessors"};

AccessorRegistries& registries() { return t_accessors.get(); }

// Swaps in the record, or inserts it when the widget has none; the replaced record is answered.
template <class V>
std::optional<V> register_record(const qor_contract::WidgetRecords<V>& registry, GtkWidget* widget,
                                 V record) {
  // The lambda runs only for a widget that already has a record, so `record` is still unmoved when
  // the insert below needs it.
  std::optional<V> previous =
      registry.update(widget, [&](V& stored) { return std::exchange(stored, std::move(record)); });
  if (!previous) registry.insert(widget, std::move(record));
  return previous;
}

}  // namespace

void remember_item_handler(GtkListItem* item, GObject* object, gulong handler) {
  // A list item is bound again and again. Without this the earlier handler would stay connected
  // with no entry left to find it by.
  forget_item_handler(item);
  registries().item_handlers.insert(item,
                                    ItemHandler{qor_core::GRef<GObject>::retain(object), handler});
}

void forget_item_handler(GtkListItem* item) {
  const std::optional<ItemHandler> entry = registries().item_handlers.remove(item);
  // The handler may already have been disconnected some other way, and GLib warns when asked to
  // disconnect an id it no longer knows.
  if (entry && entry->object &&
      g_signal_handler_is_connected(entry->object.get(), entry->handler)) {
    g_signal_handler_disconnect(entry->object.get(), entry->handler);
  }
}

void register_item_record(GtkWidget* item, ItemRecord record) {
  registries().item_records.insert(item, std::move(record));
}

void forget_item_record(GtkWidget* item) {
  const std::optional<ItemRecord> record = registries().item_records.remove(item);
  // Tag 1 with value 7 calls unbind(7); with another tag, or without a callback, the record is
  // simply dropped.
  if (record && record->tag == 1 && record->unbind) (*record->unbind)(record->value);
}

void set_scroll_request(GtkWidget* scrolled, std::uint64_t request) {
  registries().scroll_requests.insert(scrolled, request);
}

void clear_scroll_request(GtkWidget* scrolled) {
  (void)registries().scroll_requests.remove(scrolled);
}

bool scroll_request_superseded(GtkWidget* scrolled, std::uint64_t request) {
  // Compares an optional with a number, so a missing entry counts as different: with 5 stored,
  // request 4 is superseded and 5 is not; with nothing stored even request 0 is.
  return registries().scroll_requests.lookup(scrolled) != request;
}

std::uint8_t pane_slot_of(GtkWidget* widget) {
  const std::optional<SlotChoice> choice = layout_records().child_slots.lookup(widget);
  return choice ? choice->slot : std::uint8_t{255};
}

void register_nav_cell(GtkWidget* child, GtkWidget* cell) {
  // The entry holds a strong reference to the cell, so the cell stays alive for as long as the
  // entry does.
  registries().nav_cells.insert(child, qor_core::GRef<GObject>::retain(G_OBJECT(cell)));
}

std::optional<qor_core::GRef<GObject>> nav_cell_of(GtkWidget* widget) {
  return registries().nav_cells.lookup(widget);
}

void register_drag_source(std::uint64_t id, DragPayload payload) {
  DragPayload replaced;  // dropped after the borrow
  auto sources = registries().drag_sources.borrow_mut();
  // For a new id the index operator first creates an empty provider, so one exchange serves both
  // insertion and replacement.
  replaced = std::exchange((*sources)[id], std::move(payload));
}

void forget_drag_source(std::uint64_t id) {
  // Declared outside the scope so that the provider, and whatever it captured, is destroyed after
  // the borrow has ended.
  DragPayload removed;
  {
    auto sources = registries().drag_sources.borrow_mut();
    if (auto found = sources->find(id); found != sources->end()) {
      removed = std::move(found->second);
      sources->erase(found);
    }
  }
}

DragPayload drag_payload_of(std::uint64_t id) {
  auto sources = registries().drag_sources.borrow();
  const auto found = sources->find(id);
  return found != sources->end() ? found->second : DragPayload{};
}

std::optional<PickerRecord> register_picker(GtkWidget* picker, PickerRecord record) {
  return register_record(picker_registry(), picker, std::move(record));
}

std::optional<TextAreaRecord> register_text_area(GtkWidget* text_area, TextAreaRecord record) {
  return register_record(text_area_registry(), text_area, std::move(record));
}

std::size_t accessor_entry_count() {
  // Peeking does not build the registries, so counting on an unused thread answers 0 and leaves it
  // unused. Pickers, text areas and pane slots are not part of the sum.
  AccessorRegistries* r = t_accessors.peek();
  if (r == nullptr) return 0;
  return r->item_handlers.size() + r->item_records.size() + r->scroll_requests.size() +
         r->nav_cells.size() + r->drag_sources.borrow()->size();
}

}  // namespace qor_toolkit_gtk
