#pragma once
// `PageScroll`: the navigation's scroll container around one page ("qor.scroll", vertical). Unlike
// `Scroll`, which takes whatever height it is offered, it is as high as its page up to the offered
// height, so a page shown outside a window (in a popover or a sheet) is sized by its content.

#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_pieces/containers/children.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {

namespace detail {
qor_core::NodeId add_page_scroll_node(qor_core::NodeId parent);
}  // namespace detail

template <class C>
class PageScroll : public Decoratable<PageScroll<C>> {
 public:
  explicit PageScroll(C page) : page_(std::move(page)) {}

  qor_core::NodeId build(qor_core::NodeId parent) && {
    const qor_core::NodeId node = detail::add_page_scroll_node(parent);
    build_all(std::move(page_), node);
    return node;
  }

 private:
  C page_;
};

template <class C>
PageScroll(C) -> PageScroll<C>;

}  // namespace qor_pieces
