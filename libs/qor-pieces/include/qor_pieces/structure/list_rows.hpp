#pragma once
// The row source of a List as the List's own shared code sees it: a cache of 64-bit row keys in
// list order, refreshed from the application and edited in place by a local delete or move.
// `KeyedRows` and `StoreRows` are the two kinds. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor_pieces {

// One change of a List's rows: rows [at, at + removed) gave way to `added` rows.
struct RowSplice {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t added = 0;
  friend bool operator==(const RowSplice&, const RowSplice&) = default;
};

class ListRows {
 public:
  virtual ~ListRows() = default;
  // Re-reads the rows (reads tracked by the running observer) and answers their row keys.
  virtual std::vector<std::uint64_t> refresh() = 0;
  // Rows read through to their source: re-reads them as refresh() does, without copying the
  // keys, and answers a number that changes with every change of the rows. None for rows known
  // only by their keys.
  virtual std::optional<std::uint64_t> refresh_revision() { return std::nullopt; }
  // Whether the rows are still those the last refresh read: false for rows read through to a
  // source that changed since, which a local edit then edits with the change the native list
  // has not been shown.
  virtual bool as_refreshed() const { return true; }
  // Rows read through to their source keep one local delete or move as the edit it was rather
  // than as a copy of every key: whether they hold one now, and, read after the next refresh,
  // whether the source's change since was exactly that edit (the echo of the handler's change).
  virtual bool holds_local_edit() const { return false; }
  virtual bool local_edit_echoed() const { return false; }
  // Rows read through to their source: the changes of their rows since the last call, in the
  // order they happened (a move as its remove and its insert). None when they are not known, and
  // for rows known by their keys, whose keys tell the change.
  virtual std::optional<std::vector<RowSplice>> take_row_changes() { return std::nullopt; }
  virtual std::size_t row_count() const = 0;
  // The row key at `position`; 0 at or past the end.
  virtual std::uint64_t key_at(std::size_t position) const = 0;
  virtual std::vector<std::uint64_t> keys() const = 0;
  // The first position whose row key is `key`.
  virtual std::optional<std::size_t> position_of(std::uint64_t key) const = 0;
  // Removes the row at `position` from the caches; false (nothing changed) past the end.
  virtual bool remove_at(std::size_t position) = 0;
  // Moves the row at `from` to `to`; false (nothing changed) when either is past the end.
  virtual bool move(std::size_t from, std::size_t to) = 0;
  // Store rows skip a refresh when neither ids nor section values changed.
  virtual bool is_store() const = 0;
};

namespace detail {

// Moves one element of `items` from `from` to `to`; false when either is past the end.
template <class T>
bool move_element(std::vector<T>& items, std::size_t from, std::size_t to) {
  if (from >= items.size() || to >= items.size()) return false;
  T moved = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return true;
}

}  // namespace detail
}  // namespace qor_pieces
