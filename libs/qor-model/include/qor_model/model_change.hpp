#pragma once
// What a store reports for each change: the path of the changed key, a name, the values before
// and after (present only while an undo history records), and the kind of change.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"

namespace qor_model {

enum class ChangeKind : std::uint8_t { Field = 0, Insert = 1, Remove = 2, Move = 3 };

// A type-erased value shared between a change, the undo history and replays; never copied.
using SharedValue = std::shared_ptr<const qor::AnyBox>;

template <class T>
SharedValue share_value(T value) {
  return std::make_shared<const qor::AnyBox>(qor::AnyBox::make<T>(std::move(value)));
}

// A record's place in its store's list, as carried by change values.
struct Position {
  std::size_t value = 0;
  friend bool operator==(Position, Position) = default;
};

// Meaning of the values by kind:
//   Field  [store, record, field]  before: old field value   after: new field value
//   Field  [store]                 a whole-store load; no values
//   Insert [store, record]         before: Position          after: the record
//   Remove [store, record]         before: the record        after: Position
//   Move   [store, record]         before: old Position      after: new Position
struct ModelChange {
  std::vector<std::uint64_t> path;
  std::string name;
  SharedValue before;
  SharedValue after;
  std::optional<std::string> transaction;
  ChangeKind kind = ChangeKind::Field;
};

}  // namespace qor_model
