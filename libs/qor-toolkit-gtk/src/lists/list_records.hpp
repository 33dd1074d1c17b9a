#pragma once

// What the list and tree views keep per widget: their view states, row positions and keys, the
// drag in progress, and the lists search fields search. Per thread; built on first use and torn
// down with the thread's state (access after teardown panics). Main thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "backend/subject_records.hpp"
#include "qor/borrow_cell.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

struct ListViewState;  // laid out by list_views.hpp
struct TreeViewState;
struct RowDragWatch;  // lists/list_row_drag.cpp

// The drag in progress: the list it started from and the dragged row; once GTK began it, its
// GDK drag and what cancels it.
struct DragState {
  qor_core::GWeak<GObject> source;
  std::uint64_t index = 0;
  // The dragged row's key, where rows have keys: rows that change under the drag leave `index`
  // on another row.
  std::optional<std::uint64_t> key;
  qor_core::GWeak<GObject> drag;
  std::shared_ptr<RowDragWatch> watch;
};

struct ListRecords {
  static constexpr const char* kSlotName = "list records";

  qor_contract::WidgetRecords<std::uint32_t> row_positions{"qor-lists-row-positions",
                                                           qor_contract::OnUnmount::forget};
  qor_contract::ObjectRecords<std::shared_ptr<ListViewState>> list_states{
      "qor-backend-list-states", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::shared_ptr<TreeViewState>> tree_states{
      "qor-backend-tree-states", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::uint64_t> row_keys{"qor-backend-row-keys",
                                                      qor_contract::OnUnmount::keep};
  qor::BorrowCell<std::optional<DragState>> drag_state;
  // Search field -> the list whose rows its text changed last.
  qor_contract::WidgetRecords<std::weak_ptr<ListViewState>> searched_lists{
      "qor-lists-searched-lists", qor_contract::OnUnmount::keep};
  // The search field whose text the user is changing now.
  qor::BorrowCell<qor_core::GWeak<GtkWidget>> search_being_edited;
};

inline ListRecords& list_records() { return subject_slot<ListRecords>.get(); }

}  // namespace qor_toolkit_gtk
