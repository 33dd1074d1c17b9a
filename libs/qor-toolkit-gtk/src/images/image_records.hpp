#pragma once

// The decoded and rendered images by handle, and the capture slots of widgets. Per thread; built
// on first use and torn down with the thread's state (access after teardown panics). Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "backend/subject_records.hpp"
#include "qor/borrow_cell.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"

namespace qor_toolkit_gtk {

// A decoded or rendered image: its texture, the pixbuf it came from, and its numbers.
struct ImageEntry {
  qor_core::GRef<GdkTexture> texture;
  qor_core::GRef<GdkPixbuf> pixbuf;
  qor_core::ImageInfo info;
};

// A widget's capture slot, shared with the after-paint handler that completes it.
struct CaptureSlotEntry {
  std::shared_ptr<qor_core::CaptureSlot> slot;
  qor_core::GWeak<GObject> widget;
};

struct ImageRecords {
  static constexpr const char* kSlotName = "image records";

  qor::BorrowCell<std::unordered_map<std::uint64_t, ImageEntry>> images;
  // Dropped when the widget unmounts or is finalized.
  qor_contract::ObjectRecords<CaptureSlotEntry> capture_slots{"qor-backend-capture-slots",
                                                              qor_contract::OnUnmount::keep};
};

inline ImageRecords& image_records() { return subject_slot<ImageRecords>.get(); }
// The records when they are live, else nullptr; never builds them.
inline ImageRecords* image_records_if_live() noexcept { return subject_slot<ImageRecords>.peek(); }

// Registers the entry under the handle, releasing the one it replaces.
void insert_image_entry(std::uint64_t handle, ImageEntry entry);

// The pixbuf of the handle's entry, made from its texture (and kept) the first time one is asked
// for: a rendered canvas has none until drawing or encoding needs it. None without an entry or
// when none can be made.
qor_core::GRef<GdkPixbuf> entry_pixbuf(std::uint64_t handle);

}  // namespace qor_toolkit_gtk
