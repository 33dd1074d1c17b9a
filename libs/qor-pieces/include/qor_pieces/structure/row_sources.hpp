#pragma once
// Where a List's and a tree's rows come from, as the application hands them over: closures that
// answer the rows, a row's key and, for a tree, a row's parent key. Each closure is boxed into a
// shared closure of its own when the record is made.
//
// These are the piece side's records. The native view's descriptions of a bound list or tree are
// other records, `qor_core::ListSource` and `qor_core::TreeSource`.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"

namespace qor_pieces {

// A list's rows and a row's key (a text, or a 64-bit number).
template <class T, class K = std::string>
class ListSource {
 public:
  using RowsFn = qor::SharedFn<std::vector<T>()>;
  using KeyFn = qor::SharedFn<K(const T&)>;

  template <class R, class F>
  requires std::is_invocable_r_v<std::vector<T>, R&>&& std::is_invocable_r_v<K, F&, const T&>
  ListSource(R rows, F key)
      : rows_(qor::share_fn<std::vector<T>()>(std::move(rows))),
        key_(qor::share_fn<K(const T&)>(std::move(key))) {}

  const RowsFn& rows() const noexcept { return rows_; }
  const KeyFn& key() const noexcept { return key_; }

 private:
  RowsFn rows_;
  KeyFn key_;
};

// The rows a List shows from `source`.
template <class T, class K>
std::shared_ptr<KeyedRows<T, K>> keyed_rows(ListSource<T, K> source) {
  return std::make_shared<KeyedRows<T, K>>(source.rows(), source.key());
}

// A tree's rows, a row's key and the key of its parent (none for a root row).
template <class T>
class TreeSource {
 public:
  using RowsFn = qor::SharedFn<std::vector<T>()>;
  using KeyFn = qor::SharedFn<std::string(const T&)>;
  using ParentFn = qor::SharedFn<std::optional<std::string>(const T&)>;

  template <class R, class F, class P>
  requires std::is_invocable_r_v<std::vector<T>, R&>&& std::is_invocable_r_v<
      std::string, F&, const T&>&& std::is_invocable_r_v<std::optional<std::string>, P&, const T&>
  TreeSource(R rows, F key, P parent)
      : rows_(qor::share_fn<std::vector<T>()>(std::move(rows))),
        key_(qor::share_fn<std::string(const T&)>(std::move(key))),
        parent_(qor::share_fn<std::optional<std::string>(const T&)>(std::move(parent))) {}

  const RowsFn& rows() const noexcept { return rows_; }
  const KeyFn& key() const noexcept { return key_; }
  const ParentFn& parent() const noexcept { return parent_; }

 private:
  RowsFn rows_;
  KeyFn key_;
  ParentFn parent_;
};

}  // namespace qor_pieces
