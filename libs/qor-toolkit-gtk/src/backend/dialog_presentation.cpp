// The dialog records as captures read them.
#include "backend/dialog_presentation.hpp"

namespace qor_toolkit_gtk {

// No dialog is registered until the dialogs keep their records here.
std::optional<DialogPresentation> dialog_presentation_of(GtkWidget*) { return std::nullopt; }

bool dialog_capture_waits(const DialogPresentation& dialog, DialogClock::time_point now) {
  return !dialog.presented_at || now - *dialog.presented_at < kDialogSettleTime;
}

}  // namespace qor_toolkit_gtk
