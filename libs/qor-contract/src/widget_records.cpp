// The thread's list of record tables: unique names, and forgetting a widget in every table that
// forgets on unmount.
#include "qor_contract/widget_records.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "qor/thread_slot.hpp"

namespace qor_contract {
namespace {

// Live record tables are enrolled in a per-thread list, which enforces unique names and lets one
// call forget a widget across tables. The raw pointer identifies a table; the weak handle lets a
// walk keep it alive without owning it otherwise.
struct EnrolledTable {
  const detail::RecordTable* table;
  std::weak_ptr<detail::RecordTable> handle;
};

struct RecordsThreadState {
  qor::BorrowCell<std::vector<EnrolledTable>> tables;  // in the order they were made
};

thread_local constinit qor::ThreadSlot<RecordsThreadState> records_state{"widget records"};

}  // namespace

namespace detail {

void enroll_table(const std::shared_ptr<RecordTable>& table) {
  auto tables = records_state.get().tables.borrow_mut();
  for (const EnrolledTable& live : *tables) {
    if (std::strcmp(live.table->name(), table->name()) == 0) {
      // The panic comes before the push, so a refused table never enters the list.
      qor::panic(std::string("widget records: a second live table named ") + table->name());
    }
  }
  tables->push_back(EnrolledTable{table.get(), table});
}

void withdraw_table(const RecordTable* table) noexcept {
  // Peeking copes with a table that outlives the thread's state: there is then no list to leave.
  RecordsThreadState* state = records_state.peek();
  if (state == nullptr) return;
  auto tables = state->tables.borrow_mut();
  std::erase_if(*tables, [table](const EnrolledTable& live) { return live.table == table; });
}

}  // namespace detail

void forget_widget(GtkWidget* widget) {
  // Strong handles are collected first and the borrow ends with the block. A table's removal
  // callback may then create or destroy tables, which borrows the list mutably; tables it creates
  // are not visited.
  std::vector<std::shared_ptr<detail::RecordTable>> visited;
  {
    auto tables = records_state.get().tables.borrow();
    visited.reserve(tables->size());
    for (const EnrolledTable& live : *tables) {
      if (live.table->on_unmount() != OnUnmount::forget) continue;
      if (auto table = live.handle.lock()) visited.push_back(std::move(table));
    }
  }
  for (const auto& table : visited) table->forget(widget);
}

std::vector<std::string> live_table_names() {
  auto tables = records_state.get().tables.borrow();
  std::vector<std::string> names;
  names.reserve(tables->size());
  for (const EnrolledTable& live : *tables) names.emplace_back(live.table->name());
  return names;
}

}  // namespace qor_contract
