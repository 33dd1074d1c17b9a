// Text areas follow their props without touching an unchanged buffer.
#include <variant>

#include "qor_core/gobject.hpp"
#include "toolbar/toolbar_widgets.hpp"
#include "widgets/text_area_sizing.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk {
std::string text_view_text(GtkTextBuffer* buffer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // GTK returns a newly allocated copy, which GOwned holds so that it is freed after the string is
  // built.
  const qor_core::GOwned<gchar> text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
  return std::string(text.get());
}

bool sync_text_view(GtkWidget* text_area, const qor_core::TextAreaUpdate& update) {
  const auto record = text_area_registry().lookup(text_area);
  if (!record) return false;
  // A record without a view has nothing to change but still counts as found, so the result is
  // true; text_area_text gives nothing in that case.
  if (!record->view) return true;
  GtkTextView* view = GTK_TEXT_VIEW(record->view.get());
  if (const auto* text = std::get_if<qor_core::TextAreaUpdate::Text>(&update.change)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    // An equal text keeps the buffer, its cursor and its undo history.
    if (text_view_text(buffer) == text->text) return true;
    // Replacing the text makes the buffer emit its change signals, so the flag must be raised
    // first and stay up until the call returns.
    SyncFlagScope scope(record->syncing);
    // The length is passed explicitly, so GTK does not look for a terminator.
    gtk_text_buffer_set_text(buffer, text->text.data(), static_cast<int>(text->text.size()));
  } else if (const auto* editable =
                 std::get_if<qor_core::TextAreaUpdate::Editable>(&update.change)) {
    gtk_text_view_set_editable(view, editable->editable);
  }
  return true;
}

std::optional<std::string> text_area_text(GtkWidget* text_area) {
  const auto record = text_area_registry().lookup(text_area);
  if (!record || !record->view) return std::nullopt;
  return text_view_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(record->view.get())));
}

}  // namespace qor_toolkit_gtk
