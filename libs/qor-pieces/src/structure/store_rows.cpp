#include "qor_pieces/structure/store_rows.hpp"

#include <algorithm>

#include "qor/source_location.hpp"
#include "qor_model/model_runtime.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {

std::vector<std::uint64_t> StoreRows::refresh() {
  if (!ids_fn_) {
    *edited_.borrow_mut() = false;
    ids_.borrow_mut()->clear();
    return store_.keys();
  }
  std::vector<std::uint64_t> ids = (**ids_fn_)();
  *ids_.borrow_mut() = ids;
  return ids;
}

std::optional<std::uint64_t> StoreRows::refresh_revision() {
  if (ids_fn_) return std::nullopt;
  *edited_.borrow_mut() = false;
  ids_.borrow_mut()->clear();
  const std::uint64_t revision = store_.list_revision();
  *refreshed_revision_.borrow_mut() = revision;
  return revision;
}

bool StoreRows::as_refreshed() const {
  if (ids_fn_ || *edited_.borrow()) return true;
  return qor_reactive::untracked([&] { return store_.list_revision(); }) ==
         *refreshed_revision_.borrow();
}

std::size_t StoreRows::row_count() const {
  if (reads_store()) return store_.size();
  return ids_.borrow()->size();
}

std::optional<std::uint64_t> StoreRows::id_at(std::size_t position) const {
  if (reads_store()) return store_.key_at(position);
  auto ids = ids_.borrow();
  if (position >= ids->size()) return std::nullopt;
  return (*ids)[position];
}

std::uint64_t StoreRows::key_at(std::size_t position) const { return id_at(position).value_or(0); }

std::vector<std::uint64_t> StoreRows::keys() const {
  if (reads_store()) return store_.keys();
  return *ids_.borrow();
}

std::optional<std::size_t> StoreRows::position_of(std::uint64_t key) const {
  if (reads_store()) return store_.position_of(key);
  auto ids = ids_.borrow();
  auto found = std::find(ids->begin(), ids->end(), key);
  if (found == ids->end()) return std::nullopt;
  return static_cast<std::size_t>(found - ids->begin());
}

void StoreRows::copy_ids_for_edit() {
  if (!reads_store()) return;
  std::vector<std::uint64_t> ids = qor_reactive::untracked([&] { return store_.keys(); });
  *ids_.borrow_mut() = std::move(ids);
  *edited_.borrow_mut() = true;
}

bool StoreRows::remove_at(std::size_t position) {
  copy_ids_for_edit();
  auto ids = ids_.borrow_mut();
  if (position >= ids->size()) return false;
  ids->erase(ids->begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool StoreRows::move_id(std::size_t from, std::size_t to) {
  copy_ids_for_edit();
  return detail::move_element(*ids_.borrow_mut(), from, to);
}

std::optional<RecordRef> StoreRows::key_of(std::size_t position) const {
  const std::optional<std::uint64_t> id = id_at(position);
  if (!id) return std::nullopt;
  const qor_model::ModelKey key = qor_model::ModelRuntime::intern_key({store_.store_key, *id});
  if (store_.state == nullptr) return std::nullopt;
  return RecordRef{store_, *id, key};
}

std::optional<StoreRows::RowSignals> StoreRows::row_signals_at(std::size_t position) const {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  const std::optional<std::uint64_t> id = id_at(position);
  if (!id) return std::nullopt;
  return RowSignals{qor_reactive::Signal<std::uint64_t>::create(*id, kCreatedAt), store_};
}

void StoreRows::rebind_at(const RowSignals& cell, std::size_t position) const {
  if (const std::optional<std::uint64_t> id = id_at(position)) cell.id.set(*id);
}

}  // namespace qor_pieces
