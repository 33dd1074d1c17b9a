/*
 * Builds an image node for a named symbol, with the weight expressed as a suffix on the asset
 * name. The first name and tint go into the props, and effects then take over the sources.
 */
#include "qor_pieces/image/symbol_image.hpp"

#include "image/image_effects.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"

namespace qor_pieces {

std::string symbol_asset_name(std::string_view name, SymbolWeight weight) {
  std::string asset(name);
  switch (weight) {
    case SymbolWeight::Light:
      asset += "__light";
      break;
    case SymbolWeight::Regular:
      break;
    // Catches each weight besides light and regular: "star" becomes "star__light", "star" or
    // "star__bold".
    default:
      asset += "__bold";
      break;
  }
  return asset;
}

qor_core::NodeId SymbolImage::build(qor_core::NodeId parent) && {
  qor_core::ImageProps props;
  props.tint = tint_ ? std::optional(tint_->read_untracked()) : std::nullopt;
  props.source = qor_core::ImageName{symbol_asset_name(name_.read_untracked(), weight_)};
  props.reserved = reserved_;
  props.follow_theme = template_;
  const qor_core::NodeId node = qor_core::add_native_node(parent, "qor.image", props, {});

  // A fixed name is already in the props and needs no effect; a tint is followed even when fixed.
  if (name_.is_reactive()) detail::follow_symbol_name(std::move(name_), weight_, node);
  if (tint_) detail::follow_tint(std::move(*tint_), node);
  return node;
}

}  // namespace qor_pieces
