#pragma once
// `KeyedContent`: content rebuilt whenever its key changes. It builds one pass-through
// "qor.layout" node that stays for its whole life; its one child is made by `make(key)` in an
// owner of its own, a child of the owner current at the build. When the key changes, the old
// content's owner is disposed (its effects stop, its cleanups run), its nodes are detached, and
// the content for the new key is built afresh. An equal key rebuilds nothing; once the node is
// removed from the tree, changes are only recorded.
//
// Use it where content must belong to one value, such as a form bound to the selected record:
// a new selection gets a new form instead of a form whose bindings point at the old record.
//
//   qor_pieces::keyed_content([scene] { return scene.selected.get(); },
//                             [scene](const std::optional<std::uint64_t>& id) { ... })

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/piece_builder.hpp"

namespace qor_pieces {

namespace detail {
// Answers the builder of the content for a key that differs from the last one asked about (the
// first question always answers one), or nothing for an equal key.
using NextContent = qor::UniqueFunction<qor::UniqueFunction<qor_core::AnyPiece()>()>;
// Builds the pass-through node and the effect that asks `next` (tracked) on every run.
qor_core::NodeId build_keyed_content(qor_core::NodeId parent, NextContent next);
}  // namespace detail

template <class K>
requires std::copy_constructible<K> && std::equality_comparable<K>
class KeyedContent : public Decoratable<KeyedContent<K>> {
 public:
  using KeyFn = qor::SharedFn<K()>;
  using MakeFn = qor::SharedFn<qor_core::AnyPiece(const K&)>;

  // `key` is read tracked; `make` builds the content of one key.
  KeyedContent(KeyFn key, MakeFn make) : key_(std::move(key)), make_(std::move(make)) {}

  // Answers the pass-through node.
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return detail::build_keyed_content(
        parent,
        [key = std::move(key_), make = std::move(make_),
         shown = std::optional<K>()]() mutable -> qor::UniqueFunction<qor_core::AnyPiece()> {
          K value = (*key)();
          if (shown && *shown == value) return nullptr;
          shown = value;
          return [make, value = std::move(value)] { return (*make)(value); };
        });
  }

 private:
  KeyFn key_;
  MakeFn make_;
};

// From closures: `key` returns the key, `make` takes it and returns a piece.
template <class KeyF, class MakeF, class K = std::remove_cvref_t<std::invoke_result_t<KeyF&>>>
KeyedContent<K> keyed_content(KeyF key, MakeF make) {
  static_assert(kBuildsAnyPiece<MakeF, const K&>,
                "keyed_content: the content builder must return qor_core::AnyPiece; end the piece "
                "it builds with .into_any()");
  return KeyedContent<K>(qor::share_fn<K()>(std::move(key)),
                         qor::share_fn<qor_core::AnyPiece(const K&)>(std::move(make)));
}

}  // namespace qor_pieces
