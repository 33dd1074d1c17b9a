#pragma once
// `KeyedRows`: a List's rows from an application closure, with one 64-bit row key per row from
// the application's key (a text or a 64-bit number). The rows and their keys are cached as of
// the last refresh; a realised cell gets its own signals of one row and its key.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor/hash.hpp"
#include "qor/source_location.hpp"
#include "qor_pieces/structure/list_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// The row key of a text key (its bytes and one 0xFF) or of a 64-bit number key (its 8 bytes,
// least significant first), SipHash-1-3 under zero keys.
inline std::uint64_t row_key_of(std::string_view key) noexcept { return qor::row_key(key); }
inline std::uint64_t row_key_of(std::uint64_t key) noexcept { return qor::row_key(key); }

template <class T, class K>
requires(std::is_same_v<K, std::string> || std::is_same_v<K, std::uint64_t>) class KeyedRows final
    : public ListRows {
 public:
  using Key = K;
  using RowsFn = qor::SharedFn<std::vector<T>()>;
  using KeyFn = qor::SharedFn<K(const T&)>;
  // What a realised cell's content reads: its row and the row's key.
  struct RowSignals {
    qor_reactive::Signal<T> row;
    qor_reactive::Signal<K> key;
  };

  KeyedRows(RowsFn rows, KeyFn key) : rows_fn_(std::move(rows)), key_fn_(std::move(key)) {}

  template <class R, class F>
  static std::shared_ptr<KeyedRows> of(R rows, F key) {
    return std::make_shared<KeyedRows>(qor::share_fn<std::vector<T>()>(std::move(rows)),
                                       qor::share_fn<K(const T&)>(std::move(key)));
  }

  std::vector<std::uint64_t> refresh() override {
    // Both closures run before any cache is taken, so they may read anything.
    std::vector<T> rows = (*rows_fn_)();
    std::vector<std::uint64_t> keys;
    keys.reserve(rows.size());
    for (const T& row : rows) keys.push_back(row_key_of((*key_fn_)(row)));
    *rows_.borrow_mut() = std::move(rows);
    *keys_.borrow_mut() = keys;
    return keys;
  }

  std::size_t row_count() const override { return rows_.borrow()->size(); }
  std::uint64_t key_at(std::size_t position) const override {
    auto keys = keys_.borrow();
    return position < keys->size() ? (*keys)[position] : 0;
  }
  std::vector<std::uint64_t> keys() const override { return *keys_.borrow(); }
  std::optional<std::size_t> position_of(std::uint64_t key) const override {
    auto keys = keys_.borrow();
    auto found = std::find(keys->begin(), keys->end(), key);
    if (found == keys->end()) return std::nullopt;
    return static_cast<std::size_t>(found - keys->begin());
  }
  bool remove_at(std::size_t position) override {
    auto rows = rows_.borrow_mut();
    auto keys = keys_.borrow_mut();
    if (position >= rows->size()) return false;
    rows->erase(rows->begin() + static_cast<std::ptrdiff_t>(position));
    if (position < keys->size()) keys->erase(keys->begin() + static_cast<std::ptrdiff_t>(position));
    return true;
  }
  bool move(std::size_t from, std::size_t to) override {
    auto rows = rows_.borrow_mut();
    auto keys = keys_.borrow_mut();
    if (!detail::move_element(*rows, from, to)) return false;
    detail::move_element(*keys, from, to);
    return true;
  }
  bool is_store() const override { return false; }

  // The application's key of the row at `position`; the key closure runs while the rows cache
  // is held shared.
  std::optional<K> key_of(std::size_t position) const {
    auto rows = rows_.borrow();
    if (position >= rows->size()) return std::nullopt;
    return (*key_fn_)((*rows)[position]);
  }
  // The value a selection binding holds for a key: its row key.
  static std::uint64_t value_of(const K& key) { return row_key_of(key); }

  // Fresh signals for the row at `position`, under the current owner; none past the end.
  std::optional<RowSignals> row_signals_at(std::size_t position) const {
    static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
    std::optional<T> row = row_at(position);
    if (!row) return std::nullopt;
    K key = (*key_fn_)(*row);
    auto row_signal = qor_reactive::Signal<T>::create(std::move(*row), kCreatedAt);
    auto key_signal = qor_reactive::Signal<K>::create(std::move(key), kCreatedAt);
    return RowSignals{row_signal, key_signal};
  }

  // The row of a row key as of the last refresh; none for a key not among the rows.
  std::optional<T> get_by_key(std::uint64_t key) const {
    const std::optional<std::size_t> position = position_of(key);
    return position ? row_at(*position) : std::nullopt;
  }

  // Writes the row of a row key into a cell's signals, as `rebind_at`; nothing for a key not
  // among the rows.
  void refresh_row(const RowSignals& cell, std::uint64_t key) const {
    if (const std::optional<std::size_t> position = position_of(key)) rebind_at(cell, *position);
  }

  // Writes the row at `position` into a cell's signals, the key first; nothing past the end.
  void rebind_at(const RowSignals& cell, std::size_t position) const {
    std::optional<T> row = row_at(position);
    if (!row) return;
    K key = (*key_fn_)(*row);
    cell.key.set(std::move(key));
    cell.row.set(std::move(*row));
  }

 private:
  std::optional<T> row_at(std::size_t position) const {
    auto rows = rows_.borrow();
    if (position >= rows->size()) return std::nullopt;
    return (*rows)[position];
  }

  RowsFn rows_fn_;
  KeyFn key_fn_;
  qor::BorrowCell<std::vector<T>> rows_;
  qor::BorrowCell<std::vector<std::uint64_t>> keys_;
};

}  // namespace qor_pieces
