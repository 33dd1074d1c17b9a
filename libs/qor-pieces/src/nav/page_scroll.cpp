#include "qor_pieces/nav/page_scroll.hpp"

#include <memory>

#include "qor_core/container_layouts.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"

namespace qor_pieces::detail {

qor_core::NodeId add_page_scroll_node(qor_core::NodeId parent) {
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  // Not a layout boundary: its height follows its page's.
  return qor_core::add_container_node(
      parent, "qor.scroll", qor_core::ScrollProps{qor_core::Orientation::Vertical},
      std::make_shared<const qor_core::PageScrollLayout>(), hints, 0);
}

}  // namespace qor_pieces::detail
