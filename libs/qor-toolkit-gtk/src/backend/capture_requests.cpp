// Paint-completion requests: a capture slot per widget, armed for a request number and completed
// by the widget's next painted frame.
#include <chrono>
#include <memory>
#include <utility>

#include "backend/dialog_presentation.hpp"
#include "frames/frame_coordinator.hpp"
#include "images/image_records.hpp"
#include "qor/expected.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk {
namespace {

using CaptureResult = qor::Expected<qor_core::CaptureValue>;

std::shared_ptr<qor_core::CaptureSlot> slot_of(GtkWidget* widget) {
  if (auto entry = image_records().capture_slots.lookup(widget)) return entry->slot;
  auto slot = std::make_shared<qor_core::CaptureSlot>();
  (void)image_records().capture_slots.insert(
      widget, CaptureSlotEntry{slot, qor_core::GWeak<GObject>(G_OBJECT(widget))});
  return slot;
}

// Completes the slot for `request` once the widget's next frame is drawn: the redraw asked for
// goes into that frame.
void arm_after_paint(GtkWidget* widget, std::shared_ptr<qor_core::CaptureSlot> slot,
                     std::uint32_t request) {
  gtk_widget_queue_draw(widget);
  post_frame_step(
      widget, FrameStep::Capture,
      [slot = std::move(slot), request] { slot->complete(request, std::nullopt); },
      FrameCatchUp::NextFrame);
}

}  // namespace

// The tree hands over a window root's own widget, or none for the main window. Only a live
// window's content, a registered dialog's content or the main content is captured: a widget
// whose window is gone is refused rather than drawn.
CaptureResult GtkBackend::request_capture(GObject* window, std::uint32_t capture) {
  const qor_core::GRef<GObject> main = main_content_.lock();
  qor_core::GRef<GObject> chosen;
  if (window == nullptr) {
    chosen = main;
  } else if (GTK_IS_WIDGET(window)) {
    GtkWidget* widget = GTK_WIDGET(window);
    if (auto dialog = dialog_presentation_of(widget)) {
      if (dialog_capture_waits(*dialog, DialogClock::now()))
        return qor_core::CaptureValue{qor_core::CapturePending{}};
      // The dialog's own window is what gets painted; until it is mapped nothing paints.
      if (dialog->dialog) {
        if (!gtk_widget_get_mapped(dialog->dialog.get()))
          return qor_core::CaptureValue{qor_core::CapturePending{}};
        chosen = qor_core::GRef<GObject>::retain(G_OBJECT(dialog->dialog.get()));
      } else {
        chosen = qor_core::GRef<GObject>::retain(window);
      }
    } else if (window == main.get() || opened_window_of(widget) != nullptr) {
      chosen = qor_core::GRef<GObject>::retain(window);
    }
  }
  if (!chosen) return CaptureResult::failure("no window to capture");

  GtkWidget* widget = GTK_WIDGET(chosen.get());
  if (gtk_widget_get_frame_clock(widget) == nullptr) {
    return qor_core::CaptureValue{qor_core::CapturePending{}};
  }
  const std::shared_ptr<qor_core::CaptureSlot> slot = slot_of(widget);
  if (slot->begin(capture)) arm_after_paint(widget, slot, capture);
  return slot->read();
}

}  // namespace qor_toolkit_gtk
