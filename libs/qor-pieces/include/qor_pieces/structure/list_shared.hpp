#pragma once
// The parts of a List that do not depend on its row and key types: the state one build shares
// among its handlers, description closures and effects, and the steps of the build that use
// only that state.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/structure/list_options.hpp"
#include "qor_pieces/structure/list_rows.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_pieces::detail {

// What the selection handler stored: nothing pending, or the user's pick (none included).
using PendingSelection = std::optional<std::optional<std::uint64_t>>;

struct ListShared {
  explicit ListShared(std::shared_ptr<ListRows> source) : rows(std::move(source)) {}
  std::shared_ptr<ListRows> rows;
  std::optional<SectionFn> section;
  qor::BorrowCell<std::vector<std::uint64_t>> section_values;
  // The key cache after a local delete or move, until the row sync sees its echo.
  qor::BorrowCell<std::optional<std::vector<std::uint64_t>>> pending_keys;
  // A local delete or move was made on rows that had changed since the native list was shown
  // them: its echo still refreshes the native list.
  qor::BorrowCell<bool> pending_behind{false};
  // A local delete or move the rows keep as the edit it was (no key copy in `pending_keys`).
  qor::BorrowCell<bool> pending_local{false};
  qor::BorrowCell<PendingSelection> pending_selection;
  qor::BorrowCell<bool> reveal{false};
  qor_core::NodeId node;
};
using SharedList = std::shared_ptr<ListShared>;

// The options of a List that every row type shares.
struct ListCommon {
  RowHeight row_height;
  std::optional<DeleteConfig> delete_rows;
  std::optional<ReorderConfig> reorder;
  std::optional<RowActionsFn> row_actions;
  std::optional<RowActionsFn> trailing_row_actions;
  Source<bool> mode = false;
  std::optional<SectionFn> section;
  bool pass_flag = false;
  bool refresh_rows_on_change = false;
  qor_core::ListSeparators separators = qor_core::ListSeparators::Unset;
  std::optional<qor_reactive::Trigger> refresh_trigger;
  std::optional<qor_reactive::Binding<std::optional<std::uint64_t>>> scroll_to;
  std::optional<qor_reactive::Binding<std::uint64_t>> first_visible;
  std::optional<qor::SharedFn<std::vector<std::uint64_t>()>> selected_positions;
  std::optional<qor_reactive::Binding<std::optional<std::uint64_t>>> selection;
};

using BuildRowFn = qor::SharedFn<qor_core::BuiltRow(std::size_t, qor_core::NodeId)>;

// The props the build fills; the delete label and a reactive mode are read untracked.
ListProps list_props(const ListCommon& options, bool activatable, bool selectable);
// Creates the "qor.list" node under `parent`.
qor_core::NodeId add_list_node(qor_core::NodeId parent, const ListProps& props);

// What the row sync compares: the row keys, or the revision of rows read through to their source
// (whose keys are then not copied), and the section values.
struct RowSnapshot {
  std::vector<std::uint64_t> keys;
  std::optional<std::uint64_t> revision;
  std::vector<std::uint64_t> sections;
  friend bool operator==(const RowSnapshot&, const RowSnapshot&) = default;
};
RowSnapshot row_cache_refresh(ListShared& list);
std::vector<std::uint64_t> collect_section_values(const SectionFn& section, std::uint64_t start,
                                                  std::uint64_t end);

// The move, delete, row-action and first-visible handlers, each when its option is present.
void add_common_handlers(const SharedList& list, const ListCommon& options);
// The description the tree binds the node with.
qor_core::ListSource describe_list(const SharedList& list, const ListCommon& options,
                                   BuildRowFn build_row, std::optional<BuildRowFn> build_header);
// Posts the bound selection to the native list on the next idle.
qor::SharedFn<void()> make_post_list_selection(
    const SharedList& list, qor_reactive::Binding<std::optional<std::uint64_t>> selection);
// Binds the description, shows the rows once and creates the effects (build steps 8-15).
void start_list(const SharedList& list, ListCommon options, qor_core::ListSource description,
                std::optional<qor::SharedFn<void()>> post_selection);

}  // namespace qor_pieces::detail
