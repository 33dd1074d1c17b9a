#pragma once
// Content rebuilt whenever a key changes: a pass-through layout node whose one child is made by
// `make(key)` in an owner of its own. A new key disposes the old content's owner, detaches its
// nodes and builds the content for the new key; an unchanged key rebuilds nothing. The detail
// page uses it so the form on screen always belongs to the selected item.

#include <cstdint>
#include <optional>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qorapp::pages {

class KeyedContent : public qor_pieces::Decoratable<KeyedContent> {
 public:
  using Key = std::optional<std::uint64_t>;
  using KeyFn = qor::SharedFn<Key()>;
  using MakeFn = qor::SharedFn<qor_core::AnyPiece(Key)>;

  KeyedContent(KeyFn key, MakeFn make) : key_(std::move(key)), make_(std::move(make)) {}

  // Answers the pass-through node.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  KeyFn key_;
  MakeFn make_;
};

}  // namespace qorapp::pages
