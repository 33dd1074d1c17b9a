#pragma once
// A copy of a store's records taken at one moment, to be encoded on another thread while the
// store goes on changing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor_model/model_store.hpp"

namespace qor_model {

class StoreSnapshot {
 public:
  // Copies every record in list order under the store's read lock; untracked. On the store's
  // thread, like every other read.
  static StoreSnapshot of(const StoreHandle& store);

  // The records as one compact JSON array, the text `StoreHandle::to_json` gives for the store
  // as it was, or the first encoder error. Any thread: the copies belong to the snapshot alone,
  // so the record type's copies must share nothing with the store's records.
  qor::Expected<std::string> to_json() const;
  // As to_json, calling `each` with every record's key and its JSON as it stands in the text
  // (what the record encodes to on its own), in list order. With `room`, that many bytes are
  // made room for at once (the caller knows the text's likely size); else a guess from the count.
  qor::Expected<std::string> to_json(
      const std::function<void(std::uint64_t key, std::string_view json)>& each,
      std::size_t room = 0) const;

  std::size_t size() const noexcept { return records_.size(); }
  // The record operations of the store the copies came from.
  const RecordOps* ops() const noexcept { return ops_; }

 private:
  const RecordOps* ops_ = nullptr;
  std::vector<qor::AnyBox> records_;
};

}  // namespace qor_model
