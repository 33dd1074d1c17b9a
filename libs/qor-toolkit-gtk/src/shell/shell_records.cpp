/*
 * Gives the header bar records their release step, so that a box can be packed elsewhere after its
 * bar's record is gone.
 */
#include "shell/shell_records.hpp"

#include <adwaita.h>

#include "qor/function.hpp"

namespace qor_toolkit_gtk {
namespace {

void take_boxes_out_of_header_bar(HeaderRecord record) {
  auto* bar = ADW_HEADER_BAR(record.header_bar.get());
  for (const qor_core::GRef<GtkWidget>& box : {record.start_box, record.end_box}) {
    // A box may be absent or already unparented, and then there is nothing to remove.
    if (box && gtk_widget_get_parent(box.get()) != nullptr) {
      adw_header_bar_remove(bar, box.get());
    }
  }
}

}  // namespace

ShellRecords::ShellRecords()
    : header_bars("qor-shell-header-bars", qor_contract::OnUnmount::forget,
                  qor::share_fn<void(HeaderRecord)>(&take_boxes_out_of_header_bar)) {}

}  // namespace qor_toolkit_gtk
