#pragma once

// What the canvas keeps per drawing area: its encoded drawing. Per thread; built on first use and
// torn down with the thread's state (access after teardown panics). Main thread.

#include <memory>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"
#include "vector/canvas_encoding.hpp"

namespace qor_toolkit_gtk {

struct CanvasRecords {
  static constexpr const char* kSlotName = "canvas records";

  // Shared snapshots: a redraw reads the drawing without copying it.
  qor_contract::WidgetRecords<std::shared_ptr<const EncodedCanvas>> canvas_encodings{
      "qor-vector-canvas-encodings", qor_contract::OnUnmount::forget};
};

inline CanvasRecords& canvas_records() { return subject_slot<CanvasRecords>.get(); }
// The records when they are live, else nullptr; never builds them.
inline CanvasRecords* canvas_records_if_live() noexcept {
  return subject_slot<CanvasRecords>.peek();
}

}  // namespace qor_toolkit_gtk
