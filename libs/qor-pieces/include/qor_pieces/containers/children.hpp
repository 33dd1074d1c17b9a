#pragma once
// Building a fixed set of child pieces into one parent node, in declaration order. A child is
// any piece (decorated or plain), a boxed `AnyPiece`, a list of boxed pieces (built in list order
// and released), or a nested tuple built element by element into the same parent.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"

namespace qor_pieces {

template <class C>
void build_all(C children, qor_core::NodeId parent);

namespace detail {

template <class T>
inline constexpr bool kIsTuple = false;
template <class... T>
inline constexpr bool kIsTuple<std::tuple<T...>> = true;

template <class C>
void build_child(C&& child, qor_core::NodeId parent) {
  using T = std::remove_cvref_t<C>;
  if constexpr (kIsTuple<T>) {
    build_all(std::move(child), parent);
  } else if constexpr (std::is_same_v<T, qor_core::AnyPiece>) {
    qor_core::build_any(std::move(child), parent);
  } else if constexpr (std::is_same_v<T, std::vector<qor_core::AnyPiece>>) {
    for (qor_core::AnyPiece& piece : child) qor_core::build_any(std::move(piece), parent);
    std::vector<qor_core::AnyPiece>().swap(child);
  } else {
    static_assert(qor_core::Piece<T>, "a child must be a piece, a boxed piece, a list or a tuple");
    std::move(child).build(parent);
  }
}

}  // namespace detail

// Builds every element of `children` under `parent`, in order.
template <class C>
void build_all(C children, qor_core::NodeId parent) {
  if constexpr (detail::kIsTuple<C>) {
    std::apply(
        [parent](auto&&... child) {
          // A comma fold evaluates left to right.
          (detail::build_child(std::move(child), parent), ...);
        },
        std::move(children));
  } else {
    detail::build_child(std::move(children), parent);
  }
}

}  // namespace qor_pieces
