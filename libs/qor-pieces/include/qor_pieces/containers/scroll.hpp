#pragma once
// `Scroll`: one content piece in a scrolling viewport ("qor.scroll", filling width and height,
// measured up to itself only). With a `scroll_to` binding, writing a target into it asks for one
// scroll: an effect posts the scroll to the main loop and clears the binding at once. The value
// the binding holds when the piece is built never scrolls.

#include <cstdint>
#include <optional>
#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_pieces/containers/children.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

using ScrollRequest = qor_reactive::Binding<std::optional<qor_core::ScrollTarget>>;

// The direction a scroll view scrolls.
using ScrollAxis = qor_core::Orientation;

namespace detail {
// Follows `scroll_to` for the scroll node `node` (effect priority 1).
void follow_scroll_requests(ScrollRequest scroll_to, qor_core::NodeId node);
}  // namespace detail

template <class C>
class Scroll : public Decoratable<Scroll<C>> {
 public:
  explicit Scroll(C content, std::optional<ScrollRequest> scroll_to = std::nullopt,
                  ScrollAxis axis = ScrollAxis::Vertical)
      : content_(std::move(content)), scroll_to_(std::move(scroll_to)), axis_(axis) {}

  qor_core::NodeId build(qor_core::NodeId parent) && {
    const qor_core::NodeId node = detail::add_scroll_node(parent, axis_, true);
    build_all(std::move(content_), node);
    if (scroll_to_) detail::follow_scroll_requests(std::move(*scroll_to_), node);
    return node;
  }

 private:
  C content_;
  std::optional<ScrollRequest> scroll_to_;
  ScrollAxis axis_;
};

template <class C>
Scroll(C) -> Scroll<C>;
template <class C>
Scroll(C, std::optional<ScrollRequest>) -> Scroll<C>;
template <class C>
Scroll(C, std::optional<ScrollRequest>, ScrollAxis) -> Scroll<C>;

}  // namespace qor_pieces
