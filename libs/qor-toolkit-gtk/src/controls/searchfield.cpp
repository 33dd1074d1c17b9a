// The search field: a search entry reporting its text once the user pauses typing.
#include <string>

#include "controls/control_registries.hpp"
#include "controls/control_renderers_impl.hpp"
#include "controls/control_support.hpp"
#include "menus/text_field_menu.hpp"
#include "qor_core/control_props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// The entry reports "search-changed" a moment after the text changed, when the syncing flag of
// a program change is long lowered. Whether the last change of the text was the program's is
// therefore noted as it happens, and a report of such a change is not passed on.
struct SearchEcho {
  SyncFlag syncing;
  bool program_change = false;
};

void set_search_text(GtkWidget* entry, const SyncFlag& syncing, const std::string& text) {
  RaisedFlag raised(syncing);
  gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
}

}  // namespace

GRef<GtkWidget> searchfield_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node) {
  const auto& p = control_props_or_panic<qor_core::SearchProps>(props, "SearchProps");
  const SyncFlag syncing = std::make_shared<bool>(false);
  const auto entry = GRef<GtkWidget>::retain(gtk_search_entry_new());
  g_object_set(entry.get(), "placeholder-text", p.placeholder.c_str(), nullptr);
  give_text_field_menu(entry.get());
  auto echo = std::make_shared<SearchEcho>(SearchEcho{syncing});
  qor_core::connect(entry.get(), "changed",
                    [echo](GtkEditable*) { echo->program_change = *echo->syncing; });
  qor_core::connect(
      entry.get(), "search-changed", [echo, target = node.bits()](GtkSearchEntry* search) {
        if (*echo->syncing) return;
        if (echo->program_change) {
          echo->program_change = false;
          return;
        }
        emit_event(target,
                   qor_core::TreeEvent::TextChanged{gtk_editable_get_text(GTK_EDITABLE(search))});
      });
  if (!p.text.empty()) set_search_text(entry.get(), syncing, p.text);
  searchfield_registry_tls().insert(entry.get(), SearchFieldRecord{entry, syncing});
  return entry;
}

void searchfield_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update) {
  const auto* change = update.get_if<qor_core::SearchUpdate>();
  if (change == nullptr || !GTK_IS_SEARCH_ENTRY(widget)) return;
  const auto record = searchfield_registry_tls().lookup(widget);
  if (!record) return;
  GtkWidget* entry = record->entry.get();
  if (gtk_editable_get_text(GTK_EDITABLE(entry)) == change->text) return;
  set_search_text(entry, record->syncing, change->text);
}

qor_core::Size searchfield_measure(GtkBackend&, GtkWidget* widget,
                                   const qor_core::SizeProposal& proposal) {
  return floored_control_size(widget, proposal, 120, 24, true);
}

void searchfield_unmount(GtkBackend&, GtkWidget* widget) {
  (void)searchfield_registry_tls().remove(widget);
}

}  // namespace qor_toolkit_gtk
