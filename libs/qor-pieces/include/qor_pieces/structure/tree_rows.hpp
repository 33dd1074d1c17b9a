#pragma once
// `TreeRows`: a tree's rows as the application describes them (a flat sequence, each row's key
// text and its parent's key text) and the index built from them at the last `sync`: the rows in
// source order, each row's parent, each parent's children in source order and each row's
// position. Everything else of a tree asks it questions by 64-bit row key and never walks the
// application's rows itself.
//
// The questions that do not need the row type live on `TreeRowsBase`; `flatten_tree`,
// `tree_depth` and `tree_ancestors` walk its index. Every walk is bounded: rows whose parents
// form a loop (a self-parent, A under B under A, a key given twice) never make a walk run on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor/hash.hpp"
#include "qor/source_location.hpp"
#include "qor_pieces/decorators/row_binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// Where a row stands in the index: not in the tree, a root, or under a parent row.
struct TreeParent {
  enum class Kind : std::uint8_t { Absent = 0, Root = 1, Child = 2 };
  Kind kind = Kind::Absent;
  std::uint64_t parent = 0;  // the parent's row key when `kind` is Child

  static TreeParent absent() { return {}; }
  static TreeParent root() { return {Kind::Root, 0}; }
  static TreeParent child_of(std::uint64_t parent) { return {Kind::Child, parent}; }
  friend bool operator==(const TreeParent&, const TreeParent&) = default;
};

// A row and its parent (none for a root), as `sync` answers them.
using TreeLink = std::pair<std::uint64_t, std::optional<std::uint64_t>>;

struct TreeIndex {
  std::vector<std::uint64_t> order;
  // For each parent (none: the roots) its children in source order.
  std::unordered_map<std::optional<std::uint64_t>, std::vector<std::uint64_t>> children;
  // Each row's position in the rows cache and its parent as resolved by the sync (none for a
  // root), in one map so a sync hashes every key once per question.
  struct Entry {
    std::size_t position = 0;
    std::optional<std::uint64_t> parent;
  };
  std::unordered_map<std::uint64_t, Entry> entries;

  // The index of rows whose keys are `keys` and whose parents' row keys are `parents` (none:
  // the row named no parent). A parent that names no row makes a root; a later row with a key
  // already seen wins in `entries`, both stay in `order` and `children`.
  // `links` (when given) receives each row and its resolved parent in source order.
  static TreeIndex build(const std::vector<std::uint64_t>& keys,
                         const std::vector<std::optional<std::uint64_t>>& parents,
                         std::vector<TreeLink>* links = nullptr);
};

class TreeRowsBase {
 public:
  virtual ~TreeRowsBase() = default;

  // Re-reads the rows and rebuilds the index; answers every row and its parent in source order.
  virtual std::vector<TreeLink> sync() = 0;
  // The row's key text; none for a key not in the index.
  virtual std::optional<std::string> key_text(std::uint64_t key) const = 0;

  // 0 for a parent not in the index.
  std::size_t child_count(std::optional<std::uint64_t> parent) const;
  // 0 when the parent is not in the index or `index` is not below its child count.
  std::uint64_t child_at(std::optional<std::uint64_t> parent, std::size_t index) const;
  // A copy of the parent's children; none for a parent not in the index.
  std::vector<std::uint64_t> children(std::optional<std::uint64_t> parent) const;
  TreeParent parent_of(std::uint64_t key) const;
  bool contains(std::uint64_t key) const;
  std::size_t row_count() const;
  // Every row's key in source order.
  std::vector<std::uint64_t> order() const;

 protected:
  // Where the key's row sits in the rows cache; none when the key is not in the index.
  std::optional<std::size_t> position_of(std::uint64_t key) const;
  void replace_index(TreeIndex index) { *index_.borrow_mut() = std::move(index); }

 private:
  qor::BorrowCell<TreeIndex> index_;
};

// What a realised tree row reads: its row and its key text.
template <class T>
struct TreeRowSignals {
  qor_reactive::Signal<T> row;
  qor_reactive::Signal<std::string> key;
};

template <class T>
class TreeRows final : public TreeRowsBase {
 public:
  using RowsFn = qor::SharedFn<std::vector<T>()>;
  using KeyTextFn = qor::SharedFn<std::string(const T&)>;
  using ParentFn = qor::SharedFn<std::optional<std::string>(const T&)>;
  using RowSignals = TreeRowSignals<T>;

  TreeRows(RowsFn rows, KeyTextFn key_text, ParentFn parent)
      : rows_fn_(std::move(rows)),
        key_text_fn_(std::move(key_text)),
        parent_fn_(std::move(parent)) {}

  template <class R, class F, class P>
  static std::shared_ptr<TreeRows> of(R rows, F key_text, P parent) {
    return std::make_shared<TreeRows>(
        qor::share_fn<std::vector<T>()>(std::move(rows)),
        qor::share_fn<std::string(const T&)>(std::move(key_text)),
        qor::share_fn<std::optional<std::string>(const T&)>(std::move(parent)));
  }

  std::vector<TreeLink> sync() override {
    // The closures run before any cache is taken, so they may read anything, this tree included.
    std::vector<T> rows = (*rows_fn_)();
    std::vector<std::uint64_t> keys;
    keys.reserve(rows.size());
    for (const T& row : rows) keys.push_back(qor::row_key((*key_text_fn_)(row)));
    std::vector<std::optional<std::uint64_t>> parents;
    parents.reserve(rows.size());
    for (const T& row : rows) {
      const std::optional<std::string> parent = (*parent_fn_)(row);
      parents.push_back(parent ? std::optional<std::uint64_t>(qor::row_key(*parent))
                               : std::nullopt);
    }
    std::vector<TreeLink> links;
    TreeIndex index = TreeIndex::build(keys, parents, &links);
    *rows_.borrow_mut() = std::move(rows);
    replace_index(std::move(index));
    return links;
  }

  std::optional<std::string> key_text(std::uint64_t key) const override {
    std::optional<T> row = row_of(key);
    if (!row) return std::nullopt;
    return (*key_text_fn_)(*row);
  }

  // Fresh signals of the key's row under the current owner (the row first); none for a key not
  // in the index.
  std::optional<RowSignals> row_signals_for(std::uint64_t key) const {
    static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
    std::optional<T> row = row_of(key);
    if (!row) return std::nullopt;
    std::string text = (*key_text_fn_)(*row);
    auto row_signal = qor_reactive::Signal<T>::create(std::move(*row), kCreatedAt);
    auto key_signal = qor_reactive::Signal<std::string>::create(std::move(text), kCreatedAt);
    return RowSignals{row_signal, key_signal};
  }

  // Shows the key's row in a cell's signals, the key text first; nothing for a key not in the
  // index.
  void rebind_key(const RowSignals& cell, std::uint64_t key) const {
    std::optional<T> row = row_of(key);
    if (!row) return;
    std::string text = (*key_text_fn_)(*row);
    cell.key.set(std::move(text));
    cell.row.set(std::move(*row));
  }

 private:
  // A copy of the key's row, taken under the rows borrow; the caller runs closures after.
  std::optional<T> row_of(std::uint64_t key) const {
    const std::optional<std::size_t> position = position_of(key);
    if (!position) return std::nullopt;
    auto rows = rows_.borrow();
    if (*position >= rows->size()) return std::nullopt;
    return (*rows)[*position];
  }

  RowsFn rows_fn_;
  KeyTextFn key_text_fn_;
  ParentFn parent_fn_;
  qor::BorrowCell<std::vector<T>> rows_;
};

// A visible row of a flattened tree: its key and its depth below the roots, as a recycled row
// binds to it.
using FlatTreeRow = BoundRowKey;

// Whether the walk goes into a listed row's children: (row key, depth) -> flag.
using TreeVisitor = std::function<bool(std::uint64_t, std::uint16_t)>;

// Appends the rows below `parent` (none: the roots) in pre-order, starting at `depth`: every
// child is listed, its children only when `visitor` answers true for it. A child already on the
// path from `parent` is skipped, and rows at depth 65,535 are not descended into.
void flatten_tree(const TreeRowsBase& rows, std::optional<std::uint64_t> parent,
                  std::uint16_t depth, const TreeVisitor& visitor, std::vector<FlatTreeRow>& out);

// The number of parent steps from the row to a root; 0 for a root or a key not in the tree. A
// walk that meets a loop stops after as many steps as the tree has rows.
std::size_t tree_depth(const TreeRowsBase& rows, std::uint64_t key);

// The row's ancestors, nearest first, up to a root. A loop ends the list before its first
// repeated key; `looped` (when given) is set then.
std::vector<std::uint64_t> tree_ancestors(const TreeRowsBase& rows, std::uint64_t key,
                                          bool* looped = nullptr);

// `keys` sorted by ascending `tree_depth`, keys of equal depth in their given order.
std::vector<std::uint64_t> parents_first(const TreeRowsBase& rows, std::vector<std::uint64_t> keys);

}  // namespace qor_pieces
