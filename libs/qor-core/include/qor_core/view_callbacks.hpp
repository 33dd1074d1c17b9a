#pragma once
// The callbacks a native list or tree view calls once the tree has bound a source to it. The
// native view knows only positions in what it shows and the item widgets it shows them in; these
// records turn both into rows of the source and cells of the tree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/lists.hpp"

namespace qor_core {

// The key a realised row's cell is kept under: the identity of the item widget showing it.
inline std::uint64_t item_key_of(GObject* item) noexcept {
  return reinterpret_cast<std::uintptr_t>(item);
}

// Positions are visible positions: rows plus the headers of a sectioned list.
struct ListCallbacks {
  qor::SharedFn<std::uint64_t()> item_count;
  // Present when the source gives row keys.
  qor::SharedFn<std::optional<std::uint64_t>(std::uint64_t)> key_at;
  // (position, item widget): builds or rebinds the row shown in the item.
  qor::SharedFn<void(std::uint64_t, GObject*)> bind_row;
  // The same for a display copy of a row, whose element ids stay parked.
  qor::SharedFn<void(std::uint64_t, GObject*)> bind_row_copy;
  qor::SharedFn<void(GObject*, double)> row_width;
  qor::SharedFn<double(GObject*)> row_height;
  qor::SharedFn<void(GObject*)> release_row;
  qor::SharedFn<void(GObject*)> remove_row;

  // Each present only when the source provides it.
  qor::SharedFn<bool(std::uint64_t)> is_header;
  // (dragged position, candidate position) -> the accepted position, or none.
  qor::SharedFn<std::optional<std::uint64_t>(std::uint64_t, std::uint64_t)> reorder_guard;
  qor::SharedFn<void(std::uint64_t, std::uint64_t)> move;
  qor::SharedFn<DeleteVerdict(std::size_t)> delete_guard;
  // (row, the value the guard answered)
  qor::SharedFn<void(std::size_t, std::uint64_t)> deleter;
  // (position, trailing side)
  qor::SharedFn<std::vector<SwipeAction>(std::uint64_t, bool)> swipe_offers;
  // (position, action index, trailing side)
  qor::SharedFn<void(std::uint64_t, std::size_t, bool)> swipe_perform;
  qor::SharedFn<void(std::uint64_t)> first_visible;
};

// Rows are tree row ids; no parent means the top level.
struct TreeViewCallbacks {
  qor::SharedFn<std::size_t(std::optional<std::uint64_t>)> child_count;
  qor::SharedFn<std::uint64_t(std::optional<std::uint64_t>, std::size_t)> child_at;
  // Present when the source answers it.
  qor::SharedFn<bool(std::uint64_t)> has_children;
  // Present when some rows are section headers, which are neither selected nor activated.
  qor::SharedFn<bool(std::uint64_t)> is_header;
  // Present when the source answers it.
  qor::SharedFn<bool(std::uint64_t)> is_expanded;
  // (row id, item widget)
  qor::SharedFn<void(std::uint64_t, GObject*)> realize_row;
  qor::SharedFn<void(GObject*)> park_row;
  qor::SharedFn<void(GObject*, double)> row_width;
  // (item widget, width, height the view fixes)
  qor::SharedFn<void(GObject*, double, double)> row_size;
  qor::SharedFn<double(GObject*)> row_height;
  // Present when the source answers them: a row's text, and its accessory menu.
  qor::SharedFn<std::string(std::uint64_t)> label_text;
  qor::SharedFn<std::vector<MenuItem>(std::uint64_t)> accessory;
  // Present when the source's rows can be moved: (row, parent, position) -> true when denied.
  qor::SharedFn<bool(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>)>
      move_guard;
  qor::SharedFn<void(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>)>
      mover;
};

}  // namespace qor_core
