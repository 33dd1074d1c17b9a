#pragma once
// A column whose children share a cell found through the reactive context: the build makes a
// child owner, provides a fresh `std::shared_ptr<qor::BorrowCell<T>>` in it, and with that owner
// current builds a `VStack` of the children (spacing 16, `Start`). Children read the cell with
// `qor_reactive::use_context<ContextCell<T>>()` while they build.

#include <memory>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {

template <class T>
using ContextCell = std::shared_ptr<qor::BorrowCell<T>>;

inline constexpr double kContextStackSpacing = 16.0;

template <class T, class C>
class ContextStack : public Decoratable<ContextStack<T, C>> {
 public:
  explicit ContextStack(C children) : children_(std::move(children)) {}

  qor_core::NodeId build(qor_core::NodeId parent) && {
    const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    qor_reactive::provide_context(owner, std::make_shared<qor::BorrowCell<T>>());
    return qor_reactive::with_owner(owner, [&] {
      return VStack<C>(std::move(children_), kContextStackSpacing, CrossAlignment::Start)
          .build(parent);
    });
  }

 private:
  C children_;
};

// A context stack of `children...` sharing a cell of T.
template <class T, class... P>
ContextStack<T, std::tuple<P...>> context_stack(P... children) {
  return ContextStack<T, std::tuple<P...>>(std::tuple<P...>(std::move(children)...));
}

}  // namespace qor_pieces
