#pragma once
// What a row of a drawn sidebar shows: its leading icon (with the application's progress ring
// over it), its title and its trailing icon. Everything follows the row's signal, so a cell that
// is handed another row, header or section, shows that one. Main thread.

#include <optional>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

using RowProgressFn = qor::SharedFn<std::vector<RowProgress>()>;

// Tracked: none on a header row, without `items`, or when no item names the row's section;
// otherwise whether that item has a fraction.
std::optional<bool> row_progress_flag(const qor_reactive::Signal<SidebarRow>& row,
                                      const RowProgressFn& items);
// Tracked: the fraction of the row's item; 0 when there is none.
double row_progress_fraction(const qor_reactive::Signal<SidebarRow>& row,
                             const RowProgressFn& items);

// The leading icon, the title and the trailing icon of the row.
qor_core::AnyPiece sidebar_row_content(qor_reactive::Signal<SidebarRow> row, RowProgressFn items);

}  // namespace qor_pieces
