#pragma once
// What a list or tree sidebar asks its nav: the selected row, a picked or activated row, a
// header opened or closed, whether a drag is refused and what an accepted drag means to the
// application. Every answer is read afresh from the rows signal, so a stale key or position
// finds nothing and changes nothing. Main thread.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_pieces/nav/sidebar_rules.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_pieces {

using SidebarRowsSignal = qor_reactive::Signal<std::vector<SidebarRow>>;
using GroupToggleFn = qor::SharedFn<void(const std::string& group, bool expanded)>;

// The shared handles the sidebar's closures hold.
struct SidebarHandles {
  SidebarRowsSignal rows;
  qor_reactive::Signal<SectionValue> selection;
  // Written on every pick so the list re-reads its selection, also when the pick changes nothing.
  std::optional<qor_reactive::Trigger> tick;
  std::optional<qor_reactive::Binding<std::set<std::string>>> collapsed_groups;
  GroupToggleFn on_group_toggle;
  ReorderSpec arrangement;
};

// The list's selection: the position of the first section row of the selected section, or none.
std::vector<std::uint64_t> sidebar_selected_positions(const SidebarHandles& handles);
// The tree's selection: the selected section's row key.
std::vector<std::string> sidebar_selected_keys(const SidebarHandles& handles);
// The title of the first row with this key; "" without one.
std::string sidebar_row_label(const SidebarHandles& handles, const std::string& key);

// A row picked in the list: the tick, then the section of a section row becomes the selection.
void sidebar_select(const SidebarHandles& handles, const std::string& key);
// Rows activated in the tree: the first section row among them in row order is selected.
void sidebar_activate(const SidebarHandles& handles, const std::vector<std::string>& keys);
// A header opened or closed: `collapsed_groups` follows, then `on_group_toggle` hears of it.
void sidebar_header_toggled(const SidebarHandles& handles, const std::string& key, bool expanded);

// Drag permission over row positions, which are the display positions of the rules.
bool sidebar_reorder_refused(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to);
bool sidebar_regroup_refused(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to);
// An accepted drag handed to the application, once.
void sidebar_apply_reorder(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to);
void sidebar_apply_regroup(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to);

// The row keys of the header rows whose groups are not collapsed.
std::set<std::string> open_header_keys(std::span<const SidebarRow> rows,
                                       const std::set<std::string>& collapsed);

}  // namespace qor_pieces
