// Copies of a store's records and their encoding away from the store.

#include "qor_model/store_snapshot.hpp"

#include <optional>
#include <utility>

#include "store_state.hpp"

namespace qor_model {

StoreSnapshot StoreSnapshot::of(const StoreHandle& store) {
  StoreSnapshot snapshot;
  ReadSection s(*store.state);
  snapshot.ops_ = s->ops;
  snapshot.records_.reserve(s->order.size());
  s->order.for_each(
      [&](Slot slot) { snapshot.records_.push_back(s->ops->copy(s->order.record(slot))); });
  return snapshot;
}

qor::Expected<std::string> StoreSnapshot::to_json() const {
  return to_json([](std::uint64_t, std::string_view) {});
}

qor::Expected<std::string> StoreSnapshot::to_json(
    const std::function<void(std::uint64_t key, std::string_view json)>& each,
    std::size_t room) const {
  std::string out;
  // A guess of the text's length spares most of the copies a growing buffer makes.
  out.reserve(room != 0 ? room : 2 + 64 * records_.size());
  qor::JsonWriter writer(out);
  writer.begin_array();
  for (const qor::AnyBox& record : records_) {
    const std::size_t begin = out.size();
    qor::Expected<qor::Unit> written = ops_->encode(record, writer);
    if (!written.ok()) return qor::Expected<std::string>::failure(written.error());
    std::string_view json = std::string_view(out).substr(begin);
    if (json.starts_with(',')) json.remove_prefix(1);  // the separator before it
    each(ops_->key(record), json);
  }
  writer.end_array();
  return out;
}

}  // namespace qor_model
