// The combobox: a text combo with an entry, reporting the entry's text as the user edits it.
#include <string>

#include "controls/control_registries.hpp"
#include "controls/control_renderers_impl.hpp"
#include "controls/control_support.hpp"
#include "qor_core/control_props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// Copies the text, because the pointer GTK returns belongs to the entry and need not survive the
// next edit.
std::string entry_text(GtkWidget* entry) { return gtk_editable_get_text(GTK_EDITABLE(entry)); }

// Keeps the given order and any duplicates. It only adds, so replacing a list means clearing it
// first.
void append_options(GtkComboBoxText* combo, const std::vector<std::string>& options) {
  for (const std::string& option : options) gtk_combo_box_text_append_text(combo, option.c_str());
}

// An update carries either a new text or a new option list, never both.
void apply_combo_update(const ComboRecord& record, const qor_core::ComboUpdate& update) {
  // Covers both branches: the entry emits "changed" while these calls run, and the handler must
  // not report that as typing.
  RaisedFlag raised(record.syncing);
  GtkWidget* entry = record.entry.get();
  if (const auto* text = std::get_if<qor_core::ComboUpdate::Text>(&update.change)) {
    // Setting an equal text would still replace it and lose the user's cursor position and
    // selection.
    if (entry_text(entry) != text->text)
      gtk_editable_set_text(GTK_EDITABLE(entry), text->text.c_str());
    return;
  }
  const auto& options = std::get<qor_core::ComboUpdate::Options>(update.change).options;
  // Replacing the items may change the entry; what the user typed stays.
  const std::string kept = entry_text(entry);
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(record.combo.get());
  // The entry's text has to be copied before this point, since clearing and refilling the list may
  // alter it.
  gtk_combo_box_text_remove_all(combo);
  append_options(combo, options);
  // If the user typed "ap" and the new options are "pear" and "plum", the entry still reads "ap"
  // afterwards; the text need not match an option.
  if (entry_text(entry) != kept) gtk_editable_set_text(GTK_EDITABLE(entry), kept.c_str());
}

}  // namespace

// Options, placeholder and text are applied before the handler is connected, so the starting
// values are not reported as edits.
GRef<GtkWidget> combobox_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node) {
  const auto& p = control_props_or_panic<qor_core::ComboProps>(props, "ComboProps");
  const SyncFlag syncing = std::make_shared<bool>(false);
  const auto combo = GRef<GtkWidget>::retain(gtk_combo_box_text_new_with_entry());
  append_options(GTK_COMBO_BOX_TEXT(combo.get()), p.options);
  GtkWidget* child = gtk_combo_box_get_child(GTK_COMBO_BOX(combo.get()));
  // Without an entry the combo is returned with no handler and no record, so later updates find
  // nothing and leave it alone.
  if (child == nullptr || !GTK_IS_ENTRY(child)) return combo;
  if (!p.placeholder.empty())
    gtk_entry_set_placeholder_text(GTK_ENTRY(child), p.placeholder.c_str());
  if (!p.text.empty()) gtk_editable_set_text(GTK_EDITABLE(child), p.text.c_str());
  // Runs for typing and also for picking from the list, because GTK writes the picked item into
  // the entry. The event carries the whole text, not the edit.
  qor_core::connect(child, "changed", [syncing, target = node.bits()](GtkEditable* editable) {
    if (*syncing) return;
    emit_event(target, qor_core::TreeEvent::TextChanged{gtk_editable_get_text(editable)});
  });
  // Keyed by the combo, the widget handed to combobox_update, while the record also holds the
  // inner entry that updates write to.
  combobox_registry().insert(combo.get(),
                             ComboRecord{combo, GRef<GtkWidget>::retain(child), syncing});
  return combo;
}

void combobox_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update) {
  const auto* change = update.get_if<qor_core::ComboUpdate>();
  if (change == nullptr || !GTK_IS_COMBO_BOX_TEXT(widget)) return;
  // The lookup is empty after unmount or for a combo built without an entry, and the update is
  // then dropped.
  const auto record = combobox_registry().lookup(widget);
  if (record) apply_combo_update(*record, *change);
}

qor_core::Size combobox_measure(GtkBackend&, GtkWidget* widget,
                                const qor_core::SizeProposal& proposal) {
  return floored_control_size(widget, proposal, 120, 24, true);
}

// Drops the record's references to the combo and its entry.
void combobox_unmount(GtkBackend&, GtkWidget* widget) { (void)combobox_registry().remove(widget); }

}  // namespace qor_toolkit_gtk
