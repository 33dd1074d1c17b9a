#include "qor_pieces/image/nav_icon.hpp"

#include "qor/source_location.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kTintAt = qor::SourceLocation::current();
constexpr double kNavIconSide = 20.0;

}  // namespace

qor_core::NodeId NavImage::build(qor_core::NodeId parent) && {
  Image image(Source<ImageSource>::reactive(
      [image = icon_.image, carried = carried_] { return (*image)(carried); }));
  if (variant_ == kNavIconTemplate) image = std::move(image).template_rendering(true);
  const qor_core::NodeId node = std::move(image).build(parent);

  // Nothing sent at first, so the first run sends the tint, absent or not; later runs send it
  // only when it differs (a NaN component never equals, so such a tint is sent every run).
  qor_reactive::Effect::sync(
      [tint = std::move(icon_.tint), carried = carried_] { return (*tint)(carried); },
      [node](const std::optional<qor_core::Color>& tint) {
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(
              node, qor_core::ImageUpdate{qor_core::ImageTintUpdate{tint}}, false);
        });
      },
      kTintAt);
  return node;
}

qor_core::AnyPiece nav_icon_piece(NavIconRef icon, std::uint8_t carried, std::uint8_t variant) {
  return decorate(NavImage(std::move(icon), carried, variant))
      .frame(FrameSpec{kNavIconSide, kNavIconSide})
      .into_any();
}

qor_core::AnyPiece NavIconFactory::operator()() const {
  return qor_core::box_piece(nav_icon_piece(icon_, carried_, variant_));
}

NavIconFactory template_icon_factory(NavIconRef icon, std::uint8_t carried) {
  return NavIconFactory(std::move(icon), carried, kNavIconTemplate);
}

NavIconFactory own_colours_icon_factory(NavIconRef icon, std::uint8_t carried) {
  return NavIconFactory(std::move(icon), carried, kNavIconOwnColours);
}

}  // namespace qor_pieces
