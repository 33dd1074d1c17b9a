// The dialog records as captures read them.
#include "backend/dialog_presentation.hpp"

#include "backend/dialog_records.hpp"

namespace qor_toolkit_gtk {

// Copies the presentation time and a counted reference to the dialog out of the record, so a
// capture's answer stays usable after the record is dropped.
std::optional<DialogPresentation> dialog_presentation_of(GtkWidget* widget) {
  const SharedDialogRecord record = dialog_record_of(widget);
  if (!record) return std::nullopt;
  return DialogPresentation{record->presented_at, record->dialog};
}

bool dialog_capture_waits(const DialogPresentation& dialog, DialogClock::time_point now) {
  // A dialog presented 399 ms ago still waits; at exactly 400 ms it goes on.
  return !dialog.presented_at || now - *dialog.presented_at < kDialogSettleTime;
}

}  // namespace qor_toolkit_gtk
