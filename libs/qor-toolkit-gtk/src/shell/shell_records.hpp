#pragma once

// The windows the backend created, with their records, and the header bars packed into them. Per
// thread; built on first use and torn down with the thread's state (access after teardown
// panics). Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"

namespace qor_toolkit_gtk {

struct BackendWindowRecord {
  std::uint64_t node = qor_core::kWindowRootBits;  // all ones: created without a node
  std::uint8_t state = 0;                          // the last reported window state
  bool minimize_latch = false;
  qor_core::GWeak<GObject> cell;  // the fill cell around the window's content container
  // A content size asked for before the window's chrome could be measured; the content's next
  // allocation corrects the window's size by what it is off.
  std::optional<std::pair<double, double>> wanted_content;
};

struct HeaderRecord {
  qor_core::GRef<GtkWidget> header_bar;
  qor_core::GRef<GtkWidget> start_box;
  qor_core::GRef<GtkWidget> end_box;
};

struct ShellRecords {
  static constexpr const char* kSlotName = "shell records";

  ShellRecords();
  // Removing an entry takes both boxes out of its header bar.
  qor_contract::WidgetRecords<HeaderRecord> header_bars;
  qor_contract::WidgetRecords<std::shared_ptr<BackendWindowRecord>> windows{
      "qor-shell-windows", qor_contract::OnUnmount::forget};
};

inline ShellRecords& shell_records() { return subject_slot<ShellRecords>.get(); }

}  // namespace qor_toolkit_gtk
