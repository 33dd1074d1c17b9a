#pragma once
// Lists and tree views on the tree side: the data sources list and tree pieces bind to a node,
// the update records the tree sends to their native views, and the row handle a row builder
// returns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

// What a row builder hands back: the row's content can be shown again for another row.
class RowHandle {
 public:
  virtual ~RowHandle() = default;
  // `row` is a list row index (or a section's first row for a header) or a tree row id.
  virtual void rebind(std::uint64_t row) = 0;
};
using SharedRowHandle = std::shared_ptr<RowHandle>;

// What acquiring a row cell answers: an existing cell with its row handle, or a new cell node
// for the caller to build the row into.
using AcquiredCell = std::variant<std::pair<SharedRowHandle, NodeId>, NodeId>;

// A built row: the owner of its pieces and its handle.
struct BuiltRow {
  qor_reactive::OwnerKey owner;
  SharedRowHandle handle;
};

struct SwipeAction {
  std::string name;
};

// A delete guard's answer for a row: whether the row may go, and the value the delete is then
// handed with it.
struct DeleteVerdict {
  bool allowed = false;
  std::uint64_t value = 0;
  friend bool operator==(const DeleteVerdict&, const DeleteVerdict&) = default;
};

// Consecutive rows that share a section key.
struct SectionRun {
  std::uint64_t key = 0;
  std::uint64_t rows = 0;
  friend bool operator==(const SectionRun&, const SectionRun&) = default;
};

// A list's sections as runs in row order, made by the source and shared with the lists that show
// it. As it is made, empty runs are dropped, a run with the last run's key joins it and the rows
// are counted, so a list checks the total at once and reads the runs only as far as it shows
// them. Never changed once handed out: new sections are a new list of runs.
class SectionRuns {
 public:
  SectionRuns() = default;
  explicit SectionRuns(const std::vector<SectionRun>& runs);

  void push(SectionRun run);

  std::size_t size() const noexcept { return runs_.size(); }
  const SectionRun& operator[](std::size_t index) const noexcept { return runs_[index]; }
  // Every run's rows together; a sum past the largest count stays there, which no row count
  // matches.
  std::uint64_t rows() const noexcept { return rows_; }

 private:
  std::vector<SectionRun> runs_;
  std::uint64_t rows_ = 0;
};
using SharedSectionRuns = std::shared_ptr<const SectionRuns>;

struct ListSource {
  struct Reorder {
    // (from, to) -> the allowed target, or none to refuse.
    qor::SharedFn<std::optional<std::size_t>(std::size_t, std::size_t)> guard;
    qor::SharedFn<void(std::size_t, std::size_t)> mover;
  };
  struct Delete {
    qor::SharedFn<DeleteVerdict(std::size_t)> guard;
    // (row, the value the guard answered)
    qor::SharedFn<void(std::size_t, std::uint64_t)> deleter;
  };
  struct Swipe {
    // (row, trailing side) -> the row's actions.
    qor::SharedFn<std::vector<SwipeAction>(std::size_t, bool)> offer;
    // (row, action index, trailing side)
    qor::SharedFn<void(std::size_t, std::size_t, bool)> perform;
  };
  struct Sections {
    qor::SharedFn<std::optional<std::uint64_t>(std::size_t)> key;
    // (first row of the section, cell node)
    qor::SharedFn<BuiltRow(std::size_t, NodeId)> build_header;
    // The rows' keys as runs, read at a full rebuild in place of every row's key: the list
    // keeps them and reads only the runs it shows, so binding costs the same at any length.
    // None, or runs that do not add up to the row count, and the keys are read instead.
    std::optional<qor::SharedFn<SharedSectionRuns()>> runs;
  };

  std::uint64_t measure_rows = 0;  // non-zero: rows are measured at their width
  double row_height = 0.0;         // else every row is this tall
  qor::SharedFn<std::size_t()> row_count;
  qor::SharedFn<std::optional<std::uint64_t>(std::size_t)> row_key;
  qor::SharedFn<BuiltRow(std::size_t, NodeId)> build_row;
  std::optional<Reorder> reorder;
  std::optional<Delete> delete_rows;
  std::optional<Swipe> swipe;
  std::optional<Sections> sections;
  bool report_first_visible = false;
};

struct TreeSource {
  struct Moves {
    // (row, parent, position) -> true when the move is denied.
    qor::SharedFn<bool(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>)>
        guard;
    qor::SharedFn<void(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>)>
        mover;
  };

  std::uint64_t measure_rows = 0;
  double row_height = 0.0;
  qor::SharedFn<std::size_t(std::optional<std::uint64_t>)> child_count;
  // (parent, index) -> row id, 0 when there is none.
  qor::SharedFn<std::uint64_t(std::optional<std::uint64_t>, std::size_t)> child_at;
  // Whether a row can be expanded; the native view asks it, the tree passes it through.
  qor::SharedFn<bool(std::uint64_t)> has_children;
  // Whether a row is a section header, which is neither selected nor activated.
  qor::SharedFn<bool(std::uint64_t)> is_header;
  // Whether a row is expanded as the tree piece keeps it.
  qor::SharedFn<bool(std::uint64_t)> is_expanded;
  qor::SharedFn<BuiltRow(std::uint64_t, NodeId)> build_row;
  // A row's text ("" for none).
  qor::SharedFn<std::string(std::uint64_t)> label_text;
  qor::SharedFn<std::optional<std::uint64_t>(const std::string&)> row_by_label;
  // A row's accessory menu, built on request; absent when the rows have none.
  std::optional<qor::SharedFn<std::vector<MenuItem>(std::uint64_t)>> accessory;
  std::optional<Moves> moves;
};

using SharedListSource = std::shared_ptr<const ListSource>;
using SharedTreeSource = std::shared_ptr<const TreeSource>;

struct ListUpdate {
  struct Reload {
    friend bool operator==(const Reload&, const Reload&) = default;
  };
  struct Rows {
    std::vector<std::array<std::uint64_t, 3>> entries;
    friend bool operator==(const Rows&, const Rows&) = default;
  };
  struct RowHeight {
    std::uint64_t item = 0;
    double height = 0.0;
    friend bool operator==(const RowHeight&, const RowHeight&) = default;
  };
  struct ScrollToEnd {
    friend bool operator==(const ScrollToEnd&, const ScrollToEnd&) = default;
  };
  struct ScrollToRow {
    std::uint64_t position = 0;
    friend bool operator==(const ScrollToRow&, const ScrollToRow&) = default;
  };
  struct Select {
    std::vector<std::uint64_t> positions;
    friend bool operator==(const Select&, const Select&) = default;
  };
  struct Mode {
    std::uint8_t mode = 0;
    friend bool operator==(const Mode&, const Mode&) = default;
  };
  // Rows [position, position + removed) gave way to `added` new rows; every other row is the one
  // it was, so the view keeps its widget, focus and place. A move is sent as its remove and its
  // insert.
  struct Splice {
    std::uint64_t position = 0;
    std::uint64_t removed = 0;
    std::uint64_t added = 0;
    friend bool operator==(const Splice&, const Splice&) = default;
  };
  using Payload =
      std::variant<Reload, Rows, RowHeight, ScrollToEnd, ScrollToRow, Select, Mode, Splice>;
  static_assert(std::variant_size_v<Payload> == 8);
  Payload payload;
  friend bool operator==(const ListUpdate&, const ListUpdate&) = default;
};

struct TreeUpdate {
  struct Reload {
    friend bool operator==(const Reload&, const Reload&) = default;
  };
  struct Expand {
    std::uint64_t row = 0;
    bool expanded = false;
    friend bool operator==(const Expand&, const Expand&) = default;
  };
  struct Select {
    std::vector<std::uint64_t> rows;
    friend bool operator==(const Select&, const Select&) = default;
  };
  struct ScrollTo {
    std::uint64_t row = 0;
    friend bool operator==(const ScrollTo&, const ScrollTo&) = default;
  };
  using Payload = std::variant<Reload, Expand, Select, ScrollTo>;
  static_assert(std::variant_size_v<Payload> == 4);
  Payload payload;
  friend bool operator==(const TreeUpdate&, const TreeUpdate&) = default;
};

inline constexpr std::string_view kListKind = "qor.list";
inline constexpr std::string_view kTreeViewKind = "qor.tree";
inline constexpr std::string_view kListCellKind = "qor.list_cell";

}  // namespace qor_core
