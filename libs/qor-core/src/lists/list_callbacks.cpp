// The callbacks of a bound native list: visible positions turned into rows and section headers
// before the source is asked, and row cells realised, laid out and released in the tree.
#include "lists/list_callbacks.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "lists/list_memory.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_reactive/drain.hpp"
#include "tree/cell_callbacks.hpp"

namespace qor_core {
namespace {

// What the callbacks of one binding share.
struct BoundList {
  NodeId node;
  SharedListSource source;
  std::shared_ptr<ListState> state;  // null for a plain list
};
using SharedBoundList = std::shared_ptr<const BoundList>;

// What a position shows. A plain list has no headers, and a position past the end of a
// sectioned list is taken as a row index too.
VisibleEntry entry_at(const BoundList& list, std::uint64_t position) {
  if (list.state) {
    if (const std::optional<VisibleEntry> entry = list.state->entry_at(position)) return *entry;
  }
  return {false, position};
}

// The row a position shows; none for a header or past the end of a sectioned list.
std::optional<std::size_t> row_at(const BoundList& list, std::uint64_t position) {
  if (!list.state) return position;
  return list.state->row_at(position);
}

// A header falls back to the row builder when the source has no header builder. The reference
// points into the source, so it must not outlive it.
const qor::SharedFn<BuiltRow(std::size_t, NodeId)>& builder_for(const ListSource& source,
                                                                bool header) {
  if (header && source.sections && source.sections->build_header) {
    return source.sections->build_header;
  }
  return source.build_row;
}

// Fills a native item in separate borrows of the tree: acquire a cell, rebind or build it, run
// pending effects, then lay it out. The source's code runs between the borrows, never inside one,
// so it can reach the tree itself.
void bind_row(const BoundList& list, std::uint64_t position, GObject* item, bool copy) {
  const VisibleEntry entry = entry_at(list, position);
  // The cell is filed under a key taken from the native item, not under its position; remove_row
  // derives the same key to find it again.
  const std::uint64_t key = item_key_of(item);
  std::optional<AcquiredCell> acquired;
  try_with_tree([&](Tree& tree) {
    acquired = TreeLists(tree).acquire_list_cell(list.node, key, item, entry.header);
  });
  // The tree is in use or the list is gone: the item stays empty until it is bound again.
  if (!acquired) return;
  // A reused cell keeps its nodes and only has its handle pointed at the new entry's value;
  // without a handle its content stays as it is.
  if (auto* reused = std::get_if<std::pair<SharedRowHandle, NodeId>>(&*acquired)) {
    if (reused->first) reused->first->rebind(entry.value);
  } else {
    const NodeId cell = std::get<NodeId>(*acquired);
    BuiltRow built = build_into_cell(
        cell, [&] { return (*builder_for(*list.source, entry.header))(entry.value, cell); });
    // Registering comes after building because the owner and the handle exist only then; the
    // layout below looks the cell up by this key.
    with_tree([&](Tree& tree) {
      TreeLists(tree).register_list_cell(list.node, key, cell, built.owner, std::move(built.handle),
                                         entry.header);
    });
  }
  // Effects set off by the rebind or build run before the layout, so the row is measured with its
  // new content.
  qor_reactive::drain_effects();
  with_tree([&](Tree& tree) { TreeLists(tree).layout_list_row(list.node, key); });
  if (copy) with_tree([&](Tree& tree) { TreeLists(tree).park_list_row_copy(list.node, key); });
}

// The key of a header comes from the section table and that of a row from the source, which is
// asked with the row index. An entry is a header only if there is a state, so the state needs no
// null check here.
std::optional<std::uint64_t> key_at(const BoundList& list, std::uint64_t position) {
  const VisibleEntry entry = entry_at(list, position);
  if (entry.header) return list.state->header_key_at(position);
  if (!list.source->row_key) return std::nullopt;
  return (*list.source->row_key)(entry.value);
}

// A drag inside a sectioned list stays in the dragged row's section: the target is clamped to
// it and the source sees row indices within the list.
struct SectionMove {
  // Row indices of the source, while `range` holds visible positions; taking off `range.headers`
  // leads from the second to the first.
  std::size_t from = 0;
  std::size_t to = 0;
  SectionRange range;
};

std::optional<SectionMove> section_move(ListState& state, std::uint64_t position,
                                        std::uint64_t target) {
  const std::optional<SectionRange> range = section_range(state, position);
  if (!range) return std::nullopt;
  // With two sections of three rows, positions 0 and 4 are headers and 5 to 7 show rows 3 to 5.
  // Dragging position 5 to 2 clamps the target to 5; less the 2 headers, both ends are row 3.
  const std::uint64_t clamped = std::clamp(target, range->first, range->last);
  return SectionMove{position - range->headers, clamped - range->headers, *range};
}

// Asks the source's guard in row indices and answers in visible positions; no answer refuses the
// drop. The reorder rules must be present, which holds because add_source_callbacks installs this
// only for a source that has them.
std::optional<std::uint64_t> reorder_guard(const BoundList& list, std::uint64_t position,
                                           std::uint64_t target) {
  const auto& guard = *list.source->reorder->guard;
  if (!list.state) return guard(position, target);
  const std::optional<SectionMove> move = section_move(*list.state, position, target);
  if (!move) return std::nullopt;
  const std::optional<std::size_t> allowed = guard(move->from, move->to);
  if (!allowed) return std::nullopt;
  const SectionRange& range = move->range;
  // The answer counts only when it stays inside the section.
  if (*allowed > range.last - range.headers || range.headers + *allowed < range.first) {
    return std::nullopt;
  }
  return range.headers + *allowed;
}

void move_row(const BoundList& list, std::uint64_t position, std::uint64_t target) {
  const auto& mover = *list.source->reorder->mover;
  if (!list.state) {
    mover(position, target);
    return;
  }
  const std::optional<SectionMove> move = section_move(*list.state, position, target);
  if (!move) return;
  mover(move->from, move->to);
  // A move leaves the row count as it was, and the state rereads its sections only on a new count
  // or when dirty; without this mark the old table would stay in use.
  list.state->mark_dirty();
}

void add_tree_callbacks(ListCallbacks& callbacks, const SharedBoundList& list) {
  callbacks.bind_row = qor::share_fn<void(std::uint64_t, GObject*)>(
      [list](std::uint64_t position, GObject* item) { bind_row(*list, position, item, false); });
  callbacks.bind_row_copy = qor::share_fn<void(std::uint64_t, GObject*)>(
      [list](std::uint64_t position, GObject* item) { bind_row(*list, position, item, true); });
  callbacks.row_width = qor::share_fn<void(GObject*, double)>(
      cell_callback(list->node, [](Tree& tree, NodeId node, std::uint64_t key, double width) {
        TreeLists(tree).set_list_row_width(node, key, width);
      }));
  auto height = cell_callback(list->node, [](Tree& tree, NodeId node, std::uint64_t key) {
    return TreeLists(tree).list_row_height(node, key);
  });
  // A height the tree cannot give is reported to the native list as 0.
  callbacks.row_height = qor::share_fn<double(GObject*)>(
      [height](GObject* item) { return height(item).value_or(0.0); });
  callbacks.release_row = qor::share_fn<void(GObject*)>(
      cell_callback(list->node, [](Tree& tree, NodeId node, std::uint64_t key) {
        TreeLists(tree).release_list_row(node, key);
      }));
  // Removal waits until nobody holds the tree. The key is read at once and the item itself is not
  // captured, so the delayed work does not depend on the item still existing.
  callbacks.remove_row = qor::share_fn<void(GObject*)>([list](GObject* item) {
    run_when_tree_free([node = list->node, key = item_key_of(item)] {
      try_with_tree([&](Tree& tree) { TreeLists(tree).remove_list_row(node, key); });
    });
  });
}

void add_source_callbacks(ListCallbacks& callbacks, const SharedBoundList& list) {
  // Optional callbacks are set only for what the source offers; the others keep their default.
  const ListSource& source = *list->source;
  if (list->state) {
    callbacks.is_header = qor::share_fn<bool(std::uint64_t)>(
        [list](std::uint64_t position) { return entry_at(*list, position).header; });
  }
  if (source.reorder) {
    callbacks.reorder_guard =
        qor::share_fn<std::optional<std::uint64_t>(std::uint64_t, std::uint64_t)>(
            [list](std::uint64_t position, std::uint64_t target) {
              return reorder_guard(*list, position, target);
            });
    callbacks.move = qor::share_fn<void(std::uint64_t, std::uint64_t)>(
        [list](std::uint64_t position, std::uint64_t target) {
          move_row(*list, position, target);
        });
  }
  // Deleting works on row indices as it is.
  if (source.delete_rows) {
    callbacks.delete_guard = source.delete_rows->guard;
    callbacks.deleter = source.delete_rows->deleter;
  }
  if (source.swipe) {
    callbacks.swipe_offers = qor::share_fn<std::vector<SwipeAction>(std::uint64_t, bool)>(
        [list](std::uint64_t position, bool trailing) -> std::vector<SwipeAction> {
          const std::optional<std::size_t> row = row_at(*list, position);
          // A header offers no swipe actions, and performing one on a header does nothing.
          if (!row) return {};
          return (*list->source->swipe->offer)(*row, trailing);
        });
    // The position is resolved again when the action is performed, so it goes to the row shown
    // there at that moment.
    callbacks.swipe_perform = qor::share_fn<void(std::uint64_t, std::size_t, bool)>(
        [list](std::uint64_t position, std::size_t action, bool trailing) {
          if (const std::optional<std::size_t> row = row_at(*list, position)) {
            (*list->source->swipe->perform)(*row, action, trailing);
          }
        });
  }
  if (source.report_first_visible) {
    callbacks.first_visible = qor::share_fn<void(std::uint64_t)>([list](std::uint64_t position) {
      note_first_visible(list->node, list->state.get(), position);
    });
  }
}

}  // namespace

ListCallbacks build_list_callbacks(NodeId node, SharedListSource source,
                                   std::shared_ptr<ListState> state) {
  // The callbacks that capture this record share it, which keeps the source and the section state
  // alive as long as one of them exists.
  auto list =
      std::make_shared<const BoundList>(BoundList{node, std::move(source), std::move(state)});
  ListCallbacks callbacks;
  // A sectioned list counts its headers as items too; a plain list counts rows, and a source
  // without a row count is empty.
  callbacks.item_count = qor::share_fn<std::uint64_t()>([list]() -> std::uint64_t {
    if (list->state) return list->state->entry_count();
    return list->source->row_count ? (*list->source->row_count)() : 0;
  });
  callbacks.key_at = qor::share_fn<std::optional<std::uint64_t>(std::uint64_t)>(
      [list](std::uint64_t position) { return key_at(*list, position); });
  add_tree_callbacks(callbacks, list);
  add_source_callbacks(callbacks, list);
  return callbacks;
}

}  // namespace qor_core
