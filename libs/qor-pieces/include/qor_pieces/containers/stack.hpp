#pragma once
// Stacks: a fixed set of children in a column (`VStack`) or a row (`HStack`). Each makes one
// "qor.container" node with a linear layout (or, for a row, a flow of wrapped lines or equal
// columns) and builds its children into it in declaration order. An `HStack` with the `Scroll`
// flow puts its row into a horizontal "qor.scroll" node and answers that node. The children are
// a tuple (nested tuples build in place), a list of boxed pieces, or one piece; see children.hpp.

#include <cstdint>
#include <tuple>
#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_pieces/containers/children.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {

// Where each child sits across the stack's axis. `FirstBaseline` lines up first baselines in a
// one-line row and centres elsewhere.
enum class CrossAlignment : std::uint8_t { Start = 0, Center = 1, End = 2, FirstBaseline = 3 };

struct HStackFlow {
  enum class Tag : std::uint64_t { Line = 0, Wrap = 1, Grid = 2, Scroll = 3 };
  Tag tag = Tag::Line;
  double line_spacing = 0;  // Wrap and Grid only

  static constexpr HStackFlow line() noexcept { return {Tag::Line, 0}; }
  // Starts a new line when the next child would pass the proposed width.
  static constexpr HStackFlow wrap(double line_spacing) noexcept {
    return {Tag::Wrap, line_spacing};
  }
  // Equal columns, as many of the widest child's width as fit.
  static constexpr HStackFlow grid(double line_spacing) noexcept {
    return {Tag::Grid, line_spacing};
  }
  // One line that may be wider than its space and scrolls sideways.
  static constexpr HStackFlow scroll() noexcept { return {Tag::Scroll, 0}; }
};

namespace detail {
qor_core::NodeId add_linear_node(qor_core::NodeId parent, double spacing, CrossAlignment alignment,
                                 bool horizontal);
qor_core::NodeId add_flow_node(qor_core::NodeId parent, double spacing, double line_spacing,
                               CrossAlignment alignment, bool grid);
// A "qor.scroll" node of `axis` (0 vertical, 1 horizontal), measured up to itself only.
qor_core::NodeId add_scroll_node(qor_core::NodeId parent, qor_core::Orientation axis,
                                 bool fill_height);
}  // namespace detail

template <class C>
class VStack : public Decoratable<VStack<C>> {
 public:
  VStack(C children, double spacing, CrossAlignment alignment)
      : children_(std::move(children)), spacing_(spacing), alignment_(alignment) {}

  qor_core::NodeId build(qor_core::NodeId parent) && {
    const qor_core::NodeId node = detail::add_linear_node(parent, spacing_, alignment_, false);
    build_all(std::move(children_), node);
    return node;
  }

 private:
  C children_;
  double spacing_;
  CrossAlignment alignment_;
};

template <class C>
VStack(C, double, CrossAlignment) -> VStack<C>;

template <class C>
class HStack : public Decoratable<HStack<C>> {
 public:
  HStack(C children, HStackFlow flow, double spacing, CrossAlignment alignment)
      : children_(std::move(children)), flow_(flow), spacing_(spacing), alignment_(alignment) {}

  // The container for `Line`, `Wrap` and `Grid`; the scroll node for `Scroll`.
  qor_core::NodeId build(qor_core::NodeId parent) && {
    switch (flow_.tag) {
      case HStackFlow::Tag::Line:
        return std::move(*this).build_line(parent);
      case HStackFlow::Tag::Wrap:
      case HStackFlow::Tag::Grid: {
        const qor_core::NodeId node = detail::add_flow_node(
            parent, spacing_, flow_.line_spacing, alignment_, flow_.tag == HStackFlow::Tag::Grid);
        build_all(std::move(children_), node);
        return node;
      }
      default: {
        const qor_core::NodeId scroll =
            detail::add_scroll_node(parent, qor_core::Orientation::Horizontal, false);
        std::move(*this).build_line(scroll);
        return scroll;
      }
    }
  }

  // The one-line row under `parent`; answers its container.
  qor_core::NodeId build_line(qor_core::NodeId parent) && {
    const qor_core::NodeId node = detail::add_linear_node(parent, spacing_, alignment_, true);
    build_all(std::move(children_), node);
    return node;
  }

 private:
  C children_;
  HStackFlow flow_;
  double spacing_;
  CrossAlignment alignment_;
};

template <class C>
HStack(C, HStackFlow, double, CrossAlignment) -> HStack<C>;

// A column of `children...` (a tuple of them).
template <class... T>
VStack<std::tuple<T...>> vstack(double spacing, CrossAlignment alignment, T... children) {
  return VStack<std::tuple<T...>>(std::tuple<T...>(std::move(children)...), spacing, alignment);
}
// A row of `children...` (a tuple of them).
template <class... T>
HStack<std::tuple<T...>> hstack(HStackFlow flow, double spacing, CrossAlignment alignment,
                                T... children) {
  return HStack<std::tuple<T...>>(std::tuple<T...>(std::move(children)...), flow, spacing,
                                  alignment);
}

}  // namespace qor_pieces
