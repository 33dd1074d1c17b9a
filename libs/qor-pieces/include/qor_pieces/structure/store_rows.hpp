#pragma once
// `StoreRows`: a List's rows as record ids of a model store, either all of the store's records
// in store order or the ids an application closure yields (a filtered view). The id is the row
// key itself; callbacks get a `RecordRef` of the row's record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_model/model_key.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/structure/list_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// One record of a store, as a List hands it to callbacks.
struct RecordRef {
  qor_model::StoreHandle store;
  std::uint64_t id = 0;
  // The record's change key, interned under the store's key.
  qor_model::ModelKey key;
};

class StoreRows final : public ListRows {
 public:
  using Key = RecordRef;
  using IdsFn = qor::SharedFn<std::vector<std::uint64_t>()>;
  // What a realised cell's content reads: the id of its record, and the store it lives in.
  struct RowSignals {
    qor_reactive::Signal<std::uint64_t> id;
    qor_model::StoreHandle store;
  };

  explicit StoreRows(qor_model::StoreHandle store, std::optional<IdsFn> ids = std::nullopt)
      : store_(store), ids_fn_(std::move(ids)) {}

  static std::shared_ptr<StoreRows> all(qor_model::StoreHandle store) {
    return std::make_shared<StoreRows>(store);
  }
  template <class F>
  static std::shared_ptr<StoreRows> filtered(qor_model::StoreHandle store, F ids) {
    return std::make_shared<StoreRows>(store,
                                       qor::share_fn<std::vector<std::uint64_t>()>(std::move(ids)));
  }

  // The id closure's ids (its reads tracked), else every id of the store with the store's list
  // tracked; a copy goes into the id cache.
  std::vector<std::uint64_t> refresh() override;
  std::size_t row_count() const override { return ids_.borrow()->size(); }
  std::uint64_t key_at(std::size_t position) const override;
  std::vector<std::uint64_t> keys() const override { return *ids_.borrow(); }
  std::optional<std::size_t> position_of(std::uint64_t key) const override;
  bool remove_at(std::size_t position) override;
  bool move(std::size_t from, std::size_t to) override { return move_id(from, to); }
  bool is_store() const override { return true; }

  // Moves one id inside the id cache; nothing when either position is past the end.
  bool move_id(std::size_t from, std::size_t to);

  // The record at `position`; none past the end or when the store handle names no store.
  std::optional<RecordRef> key_of(std::size_t position) const;
  static std::uint64_t value_of(const RecordRef& ref) { return ref.id; }

  // A fresh id signal for the row at `position`, under the current owner; none past the end.
  std::optional<RowSignals> row_signals_at(std::size_t position) const;
  // Sets the cell's id to the id at `position`; nothing past the end.
  void rebind_at(const RowSignals& cell, std::size_t position) const;

  const qor_model::StoreHandle& store() const noexcept { return store_; }

 private:
  qor_model::StoreHandle store_;
  std::optional<IdsFn> ids_fn_;
  qor::BorrowCell<std::vector<std::uint64_t>> ids_;
};

}  // namespace qor_pieces
