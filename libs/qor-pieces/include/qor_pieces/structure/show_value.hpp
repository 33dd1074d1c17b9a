#pragma once
// `ShowValue`: while `source` yields a value, the piece `builder` makes from it; nothing while it
// yields none. A different value disposes and detaches the old piece before the builder is called
// with the new one; an equal value keeps the piece with its nodes and state. Node and owners work
// as for `Show`.

#include <cstdint>
#include <optional>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/piece_builder.hpp"

namespace qor_pieces {

class ShowValue : public Decoratable<ShowValue> {
 public:
  using ValueFn = qor::SharedFn<std::optional<std::uint64_t>()>;
  using Builder = qor::SharedFn<qor_core::AnyPiece(std::uint64_t)>;

  ShowValue(ValueFn source, Builder builder)
      : source_(std::move(source)), builder_(std::move(builder)) {}

  template <class S, class B>
  static ShowValue of(S source, B builder) {
    static_assert(kBuildsAnyPiece<B, std::uint64_t>,
                  "ShowValue: the builder must return qor_core::AnyPiece; end the piece it builds "
                  "with .into_any()");
    return ShowValue(qor::share_fn<std::optional<std::uint64_t>()>(std::move(source)),
                     qor::share_fn<qor_core::AnyPiece(std::uint64_t)>(std::move(builder)));
  }

  // Answers the piece's layout node.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  ValueFn source_;
  Builder builder_;
};

}  // namespace qor_pieces
