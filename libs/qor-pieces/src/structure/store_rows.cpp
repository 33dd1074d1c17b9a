#include "qor_pieces/structure/store_rows.hpp"

#include <algorithm>

#include "qor/source_location.hpp"
#include "qor_model/model_runtime.hpp"

namespace qor_pieces {

std::vector<std::uint64_t> StoreRows::refresh() {
  std::vector<std::uint64_t> ids = ids_fn_ ? (**ids_fn_)() : store_.keys();
  *ids_.borrow_mut() = ids;
  return ids;
}

std::uint64_t StoreRows::key_at(std::size_t position) const {
  auto ids = ids_.borrow();
  return position < ids->size() ? (*ids)[position] : 0;
}

std::optional<std::size_t> StoreRows::position_of(std::uint64_t key) const {
  auto ids = ids_.borrow();
  auto found = std::find(ids->begin(), ids->end(), key);
  if (found == ids->end()) return std::nullopt;
  return static_cast<std::size_t>(found - ids->begin());
}

bool StoreRows::remove_at(std::size_t position) {
  auto ids = ids_.borrow_mut();
  if (position >= ids->size()) return false;
  ids->erase(ids->begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool StoreRows::move_id(std::size_t from, std::size_t to) {
  return detail::move_element(*ids_.borrow_mut(), from, to);
}

std::optional<RecordRef> StoreRows::key_of(std::size_t position) const {
  std::uint64_t id = 0;
  {
    auto ids = ids_.borrow();
    if (position >= ids->size()) return std::nullopt;
    id = (*ids)[position];
  }
  const qor_model::ModelKey key = qor_model::ModelRuntime::intern_key({store_.store_key, id});
  if (store_.state == nullptr) return std::nullopt;
  return RecordRef{store_, id, key};
}

std::optional<StoreRows::RowSignals> StoreRows::row_signals_at(std::size_t position) const {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  const std::optional<std::uint64_t> id = [&]() -> std::optional<std::uint64_t> {
    auto ids = ids_.borrow();
    if (position >= ids->size()) return std::nullopt;
    return (*ids)[position];
  }();
  if (!id) return std::nullopt;
  return RowSignals{qor_reactive::Signal<std::uint64_t>::create(*id, kCreatedAt), store_};
}

void StoreRows::rebind_at(const RowSignals& cell, std::size_t position) const {
  std::uint64_t id = 0;
  {
    auto ids = ids_.borrow();
    if (position >= ids->size()) return;
    id = (*ids)[position];
  }
  cell.id.set(id);
}

}  // namespace qor_pieces
