/*
 * Builds an image node from a source, an optional tint and sizing choices. The build reads the
 * current values into the props, creates the node, and then hands the sources to effects that send
 * later changes to it. `image_sources_eq` is the equality those effects use to tell whether a
 * source has changed.
 */
#include "qor_pieces/image/image.hpp"

#include <cmath>
#include <memory>
#include <variant>

#include "image/image_effects.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

constexpr std::string_view kImageKind = "qor.image";

}  // namespace

bool image_sources_eq(const ImageSource& a, const ImageSource& b) noexcept {
  // Must come first: below, `std::get` on `b` relies on both holding the same alternative, and a
  // mismatch would throw out of a noexcept function.
  if (a.index() != b.index()) return false;
  if (const auto* name = std::get_if<qor_core::ImageName>(&a)) {
    return name->name == std::get<qor_core::ImageName>(b).name;
  }
  if (const auto* bytes = std::get_if<qor_core::ImageBytes>(&a)) {
    return bytes->bytes == std::get<qor_core::ImageBytes>(b).bytes;
  }
  return std::get<qor_core::ImageHandle>(a).handle == std::get<qor_core::ImageHandle>(b).handle;
}

std::optional<double> usable_aspect_ratio(std::optional<double> ratio) noexcept {
  // Zero, negative, infinite and NaN ratios all count as no ratio, so `build` picks the plain node
  // for them.
  if (ratio && std::isfinite(*ratio) && *ratio > 0.0) return ratio;
  return std::nullopt;
}

qor_core::NodeId Image::build(qor_core::NodeId parent) && {
  qor_core::ImageProps props;
  props.aspect_ratio = usable_aspect_ratio(aspect_ratio_);
  if (tint_) props.tint = tint_->read_untracked();
  props.source = source_.read_untracked();
  props.reserved = reserved_;
  props.follow_theme = template_;
  props.fit = content_fit_;

  // Kind and props are the same either way; a usable ratio adds a layout that needs a container
  // node.
  const qor_core::NodeId node =
      props.aspect_ratio
          ? qor_core::add_container_node(
                parent, kImageKind, props,
                std::make_shared<const qor_core::AspectRatioLayout>(*props.aspect_ratio), {}, 0)
          : qor_core::add_native_node(parent, kImageKind, props, {});

  // Moves the source away, so it has to follow the read into `props`. A fixed source is followed
  // too, whereas a tint is followed only when reactive.
  detail::follow_image_source(std::move(source_), node);
  if (tint_ && tint_->is_reactive()) detail::follow_tint(std::move(*tint_), node);
  return node;
}

}  // namespace qor_pieces
