/*
 * Adds the container nodes behind linear, flow and scrolling pieces. Each function pairs the
 * properties given to the node with a shared, immutable layout object that carries the arrangement
 * settings such as spacing and alignment. The children are not built here; callers get the new
 * node's id back.
 */
#include "qor_pieces/containers/stack.hpp"

#include <memory>

#include "qor_core/container_layouts.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"

namespace qor_pieces::detail {
namespace {

qor_core::ContainerProps plain_container() {
  qor_core::ContainerProps props;
  props.surface_style = qor_core::SurfaceStyle::Plain;
  return props;
}

}  // namespace

qor_core::NodeId add_linear_node(qor_core::NodeId parent, double spacing, CrossAlignment alignment,
                                 bool horizontal) {
  // The alignment crosses into the core as its number, so the order of the CrossAlignment values
  // matters here and in the flow node.
  return qor_core::add_container_node(
      parent, "qor.container", plain_container(),
      std::make_shared<const qor_core::StackLayout>(spacing, static_cast<std::uint8_t>(alignment),
                                                    horizontal),
      {}, 0);
}

qor_core::NodeId add_flow_node(qor_core::NodeId parent, double spacing, double line_spacing,
                               CrossAlignment alignment, bool grid) {
  return qor_core::add_container_node(
      parent, "qor.container", plain_container(),
      std::make_shared<const qor_core::FlowLayout>(spacing, line_spacing,
                                                   static_cast<std::uint8_t>(alignment), grid),
      {}, 0);
}

qor_core::NodeId add_scroll_node(qor_core::NodeId parent, qor_core::Orientation axis,
                                 bool fill_height) {
  // Width is filled whatever the axis is; only the height is the caller's choice. The axis goes to
  // both the properties and the layout, which must agree.
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  hints.fill_height = fill_height;
  return qor_core::add_container_node(parent, "qor.scroll", qor_core::ScrollProps{axis},
                                      std::make_shared<const qor_core::ScrollLayout>(axis), hints,
                                      1);
}

}  // namespace qor_pieces::detail
