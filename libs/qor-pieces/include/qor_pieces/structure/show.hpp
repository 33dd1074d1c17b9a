#pragma once
// `Show`: the piece made by `then` while `when` holds, else the one made by `otherwise` (or
// nothing). It builds one pass-through "qor.layout" node that stays for its whole life, so its
// branch takes part in a surrounding stack as the stack's own child. Each branch is built in an
// owner of its own, a child of the owner current at the build: on a change of the value the old
// branch's owner is disposed (its effects stop, its cleanups run), then its nodes are detached,
// then the other branch is built afresh. An unchanged value rebuilds nothing; once the node is
// removed from the tree, changes are only recorded.
//
// A `Show` is made with its condition and then-factory and no else-factory; `otherwise` adds one.
//
// `keep_hidden_branch` keeps a branch that leaves the screen built instead: its nodes, widgets,
// owner and effects stay, hidden (no room in the layout, no focus, no automation frames), and it
// is shown again as it was when the value comes back; each branch is built at most once, on its
// first showing, and both go with the Show.

#include <optional>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/piece_builder.hpp"

namespace qor_pieces {

class Show : public Decoratable<Show> {
 public:
  using Condition = qor::SharedFn<bool()>;
  using Builder = qor::SharedFn<qor_core::AnyPiece()>;

  Show(Condition when, Builder then, std::optional<Builder> otherwise = std::nullopt)
      : when_(std::move(when)), then_(std::move(then)), otherwise_(std::move(otherwise)) {}

  // From closures: `when` returns bool, the builders return an `AnyPiece`.
  template <class W, class T>
  static Show of(W when, T then) {
    check_branch<T>();
    return Show(qor::share_fn<bool()>(std::move(when)),
                qor::share_fn<qor_core::AnyPiece()>(std::move(then)));
  }
  template <class W, class T, class E>
  static Show of(W when, T then, E otherwise) {
    check_branch<T>();
    check_branch<E>();
    return Show(qor::share_fn<bool()>(std::move(when)),
                qor::share_fn<qor_core::AnyPiece()>(std::move(then)),
                qor::share_fn<qor_core::AnyPiece()>(std::move(otherwise)));
  }

  // The factory used while `when` is false, replacing (and releasing) an earlier one.
  template <class E>
  Show otherwise(E factory) && {
    check_branch<E>();
    otherwise_ = qor::share_fn<qor_core::AnyPiece()>(std::move(factory));
    return std::move(*this);
  }

  // Keeps the branch the value leaves built and hidden, for its return.
  Show keep_hidden_branch() && {
    keep_hidden_ = true;
    return std::move(*this);
  }

  // Answers the Show's layout node.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  template <class F>
  static constexpr void check_branch() {
    static_assert(kBuildsAnyPiece<F>,
                  "Show: each branch must return qor_core::AnyPiece; end the piece it builds with "
                  ".into_any()");
  }

  Condition when_;
  Builder then_;
  std::optional<Builder> otherwise_;
  bool keep_hidden_ = false;
};

}  // namespace qor_pieces
