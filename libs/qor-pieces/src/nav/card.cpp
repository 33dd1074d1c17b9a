/*
 * Builds a card as a clipped, rounded container node with a padded vertical stack of the content
 * inside it.
 */
#include "qor_pieces/nav/card.hpp"

#include <memory>
#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/forms/form_layouts.hpp"

namespace qor_pieces {

qor_core::NodeId Card::build(qor_core::NodeId parent) && {
  // One layout object serves all cards; it is const and shared.
  static const qor_core::SharedLayout layout = std::make_shared<const FillWidthLayout>();
  const qor_core::NodeId card = qor_core::add_container_node(
      parent, "qor.container",
      qor_core::ContainerProps{.corner_radius = kCornerRadius,
                               .clip = true,
                               .surface_style = qor_core::SurfaceStyle::Card},
      layout, {}, 0);
  VStack(std::move(content_), kSpacing, CrossAlignment::Start).padding(kPadding).build(card);
  // The caller gets the outer container, not the stack within.
  return card;
}

}  // namespace qor_pieces
