#pragma once
// The layout wraps: fill, fixed frame, padding, maximum and minimum width (each a "qor.layout"
// node whose layout carries the sizing rule) and corner radius, background, opacity and overlay
// (each a "qor.container" node whose props carry the surface). Each wrap piece creates its node
// under the parent it is given, builds the enclosed piece under that node and answers its own
// node. The factories box the wrap's value into a `WrapFn` for `Decorated::push_wrap`.

#include <utility>

#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decoration_fns.hpp"
#include "qor_pieces/decorators/wrap_values.hpp"

namespace qor_pieces {

// Hands the rest of a linear parent's space to the node along the axes it fills.
class FillWrap final : public qor_core::PieceBase {
 public:
  FillWrap(bool width, bool height, qor_core::AnyPiece enclosed)
      : width_(width), height_(height), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  bool width_;
  bool height_;
  qor_core::AnyPiece enclosed_;
};

class FrameWrap final : public qor_core::PieceBase {
 public:
  FrameWrap(FrameSpec spec, qor_core::AnyPiece enclosed)
      : spec_(spec), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  FrameSpec spec_;
  qor_core::AnyPiece enclosed_;
};

class PaddingWrap final : public qor_core::PieceBase {
 public:
  PaddingWrap(EdgeInsets insets, qor_core::AnyPiece enclosed)
      : insets_(insets), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  EdgeInsets insets_;
  qor_core::AnyPiece enclosed_;
};

class MaxWidthWrap final : public qor_core::PieceBase {
 public:
  MaxWidthWrap(double max_width, qor_core::AnyPiece enclosed)
      : max_width_(max_width), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  double max_width_;
  qor_core::AnyPiece enclosed_;
};

class MinWidthWrap final : public qor_core::PieceBase {
 public:
  MinWidthWrap(double min_width, qor_core::AnyPiece enclosed)
      : min_width_(min_width), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  double min_width_;
  qor_core::AnyPiece enclosed_;
};

// Rounds the corners and clips the content to them.
class CornerRadiusWrap final : public qor_core::PieceBase {
 public:
  CornerRadiusWrap(double radius, qor_core::AnyPiece enclosed)
      : radius_(radius), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  double radius_;
  qor_core::AnyPiece enclosed_;
};

// A background colour; a producer is followed by an effect that pushes only changed colours.
class BackgroundWrap final : public qor_core::PieceBase {
 public:
  BackgroundWrap(ColorSource color, qor_core::AnyPiece enclosed)
      : color_(std::move(color)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  ColorSource color_;
  qor_core::AnyPiece enclosed_;
};

// An opacity applied by an effect, static or followed from a producer.
class OpacityWrap final : public qor_core::PieceBase {
 public:
  OpacityWrap(OpacitySource opacity, qor_core::AnyPiece enclosed)
      : opacity_(std::move(opacity)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  OpacitySource opacity_;
  qor_core::AnyPiece enclosed_;
};

// A second piece above the enclosed one, aligned within it; the enclosed piece alone sizes the
// wrap.
class OverlayWrap final : public qor_core::PieceBase {
 public:
  OverlayWrap(qor_core::AnyPiece overlay, Alignment alignment, qor_core::AnyPiece enclosed)
      : overlay_(std::move(overlay)), alignment_(alignment), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  qor_core::AnyPiece overlay_;
  Alignment alignment_;
  qor_core::AnyPiece enclosed_;
};

WrapFn fill_wrap(bool width, bool height);
WrapFn frame_wrap(FrameSpec spec);
WrapFn padding_wrap(EdgeInsets insets);
WrapFn max_width_wrap(double max_width);
WrapFn min_width_wrap(double min_width);
WrapFn corner_radius_wrap(double radius);
WrapFn background_wrap(ColorSource color);
WrapFn opacity_wrap(OpacitySource opacity);
WrapFn overlay_wrap(qor_core::AnyPiece overlay, Alignment alignment);

}  // namespace qor_pieces
