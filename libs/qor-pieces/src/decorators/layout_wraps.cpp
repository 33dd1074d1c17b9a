/*
 * Changes how a piece is sized, placed or painted by building it inside a node of its own. Sizing
 * wraps use a bare layout node, while corner radius, background, opacity and overlay use a
 * container node that can carry surface properties. In each case the new node goes under the
 * parent first, the enclosed piece is built into it, and the new node is answered, so wraps nest
 * from the outside in. Colour and opacity may be reactive and are then kept current by effects.
 */
#include "qor_pieces/decorators/layout_wraps.hpp"

#include <memory>

#include "qor_core/container_layouts.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

using qor_core::AnyPiece;
using qor_core::NodeId;

constexpr std::string_view kContainerKind = "qor.container";

// A layout node under `parent` with the enclosed piece built into it.
NodeId build_in_layout_node(NodeId parent, qor_core::SharedLayout layout,
                            const qor_core::LayoutHints& hints, bool boundary, AnyPiece enclosed) {
  // The node must exist before the enclosed piece is built, since it is that piece's parent.
  const NodeId node = qor_core::add_layout_node(parent, std::move(layout), hints, boundary ? 1 : 0);
  qor_core::build_any(std::move(enclosed), node);
  return node;
}

// A container node under `parent` that gives its one child its whole rectangle.
NodeId add_surface_node(NodeId parent, const qor_core::ContainerProps& props) {
  return qor_core::add_container_node(parent, kContainerKind, props,
                                      std::make_shared<const qor_core::FullChildLayout>(), {}, 0);
}

// The common starting point of the container wraps: a plain surface, on which each sets just the
// properties it needs.
qor_core::ContainerProps plain_props() {
  qor_core::ContainerProps props;
  props.surface_style = qor_core::SurfaceStyle::Plain;
  return props;
}

// Values go to the wrap's constructor in the order given, with the enclosed piece last, so a
// constructor must take them in that order. They are moved out on the call, which makes each
// WrapFn good for one use.
template <class Wrap, class... Values>
WrapFn make_wrap(Values... values) {
  return WrapFn([... values = std::move(values)](AnyPiece enclosed) mutable -> AnyPiece {
    return std::make_unique<Wrap>(std::move(values)..., std::move(enclosed));
  });
}

}  // namespace

// The two flags go both to the layout, which arranges the child, and to the hints, which belong to
// the new node itself. Setting only one of them would let the two disagree.
NodeId FillWrap::build(NodeId parent) && {
  qor_core::LayoutHints hints;
  hints.fill_width = width_;
  hints.fill_height = height_;
  return build_in_layout_node(parent, std::make_shared<const qor_core::FillLayout>(width_, height_),
                              hints, false, std::move(enclosed_));
}

// The one sizing wrap whose caller decides the boundary flag; the others pass false.
NodeId FrameWrap::build(NodeId parent) && {
  return build_in_layout_node(
      parent, std::make_shared<const qor_core::FrameLayout>(spec_.width, spec_.height), {},
      spec_.boundary, std::move(enclosed_));
}

// The layout takes the insets as top, leading, bottom, trailing. All four are plain numbers, so a
// swapped pair would still compile.
NodeId PaddingWrap::build(NodeId parent) && {
  return build_in_layout_node(parent,
                              std::make_shared<const qor_core::PaddingLayout>(
                                  insets_.top, insets_.leading, insets_.bottom, insets_.trailing),
                              {}, false, std::move(enclosed_));
}

NodeId MaxWidthWrap::build(NodeId parent) && {
  return build_in_layout_node(parent, std::make_shared<const qor_core::MaxWidthLayout>(max_width_),
                              {}, false, std::move(enclosed_));
}

NodeId MinWidthWrap::build(NodeId parent) && {
  return build_in_layout_node(parent, std::make_shared<const qor_core::MinWidthLayout>(min_width_),
                              {}, false, std::move(enclosed_));
}

// Clipping is switched on together with the radius, so the child's content is cut to the surface
// and does not paint over the rounded corners.
NodeId CornerRadiusWrap::build(NodeId parent) && {
  qor_core::ContainerProps props = plain_props();
  props.corner_radius = radius_;
  props.clip = true;
  const NodeId node = add_surface_node(parent, props);
  qor_core::build_any(std::move(enclosed_), node);
  return node;
}

// The node gets its colour in the properties it is created with, so it has a background before any
// effect runs. A fixed colour has no producer and needs no effect; a reactive one is called again
// by the effect whenever something it reads changes.
NodeId BackgroundWrap::build(NodeId parent) && {
  qor_core::ContainerProps props = plain_props();
  // Read without tracking, so an effect that surrounds the build does not come to depend on the
  // colour.
  props.background = color_.read_untracked();
  const NodeId node = add_surface_node(parent, props);
  qor_core::build_any(std::move(enclosed_), node);
  if (const ColorSource::Producer* producer = color_.producer()) {
    // The memory starts empty, so the run at creation applies the colour once more.
    qor_reactive::Effect::sync([producer = *producer] { return (*producer)(); },
                               [node](const qor_core::Color& color) {
                                 qor_core::with_tree([&](qor_core::Tree& tree) {
                                   qor_core::TreeNodeProps(tree).update_props(
                                       node, qor_core::ContainerUpdate{color}, false);
                                 });
                               });
  }
  return node;
}

// Opacity is set on the surrounding surface node, not on the enclosed piece's node, so an opacity
// the piece sets for itself is not overwritten.
NodeId OpacityWrap::build(NodeId parent) && {
  const NodeId node = add_surface_node(parent, plain_props());
  qor_core::build_any(std::move(enclosed_), node);
  // Nothing shown yet, so the first run sets the opacity, fixed or not.
  watch_property(std::move(opacity_), std::optional<double>(), [node](double opacity) {
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).set_opacity(node, opacity); });
  });
  return node;
}

// Both pieces become children of one container, and the order of the two builds matters: the
// enclosed piece is the first child and the overlay the second. The alignment reaches the layout
// as its number, so the order of the Alignment values must match what the layout expects.
NodeId OverlayWrap::build(NodeId parent) && {
  const NodeId node = qor_core::add_container_node(
      parent, kContainerKind, plain_props(),
      std::make_shared<const qor_core::OverlayLayout>(true, static_cast<std::uint8_t>(alignment_)),
      {}, 0);
  qor_core::build_any(std::move(enclosed_), node);
  qor_core::build_any(std::move(overlay_), node);
  return node;
}

WrapFn fill_wrap(bool width, bool height) { return make_wrap<FillWrap>(width, height); }
WrapFn frame_wrap(FrameSpec spec) { return make_wrap<FrameWrap>(spec); }
WrapFn padding_wrap(EdgeInsets insets) { return make_wrap<PaddingWrap>(insets); }
WrapFn max_width_wrap(double max_width) { return make_wrap<MaxWidthWrap>(max_width); }
WrapFn min_width_wrap(double min_width) { return make_wrap<MinWidthWrap>(min_width); }
WrapFn corner_radius_wrap(double radius) { return make_wrap<CornerRadiusWrap>(radius); }
WrapFn background_wrap(ColorSource color) { return make_wrap<BackgroundWrap>(std::move(color)); }
WrapFn opacity_wrap(OpacitySource opacity) { return make_wrap<OpacityWrap>(std::move(opacity)); }
// The overlay piece is owned by the closure until the wrap is made, then by the wrap until its
// build consumes it.
WrapFn overlay_wrap(AnyPiece overlay, Alignment alignment) {
  return make_wrap<OverlayWrap>(std::move(overlay), alignment);
}

}  // namespace qor_pieces
