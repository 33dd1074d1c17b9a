#pragma once
// The picture leaf: one "qor.image" node showing an image source (an asset name, shared encoded
// bytes or a handle of the tree's image cache), optionally tinted, drawn as a template in the
// theme's text colour, fitted into its frame and held to an aspect ratio.
//
// The build fills the props from the source's current value (a reactive one read untracked),
// then an effect follows the source, fixed or reactive, and sends `ImageSourceUpdate` with
// relayout whenever the source differs from the one it sent last. It has sent none at first, so
// its first run sends the build's source once more. Sources compare by identity for bytes (a new
// buffer with equal bytes is a new source), by value for names and handles.

#include <cstdint>
#include <optional>
#include <utility>

#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

using ImageSource = qor_core::ImageSource;

using qor_core::ContentFit;

// Same variant and the same name byte for byte, the same byte buffer (allocation, not
// contents), or the same handle.
bool image_sources_eq(const ImageSource& a, const ImageSource& b) noexcept;

// An aspect ratio the layout can keep: finite and above zero. Any other ratio counts as none.
std::optional<double> usable_aspect_ratio(std::optional<double> ratio) noexcept;

class Image : public Decoratable<Image> {
 public:
  explicit Image(Source<ImageSource> source) : source_(std::move(source)) {}

  // Width divided by height. A ratio of zero, below zero or not finite is treated as none.
  Image aspect_ratio(double ratio) && {
    aspect_ratio_ = ratio;
    return std::move(*this);
  }
  // A reactive tint is followed after the build.
  Image tint(Source<qor_core::Color> color) && {
    tint_ = std::move(color);
    return std::move(*this);
  }
  Image reserved(std::uint8_t value) && {
    reserved_ = value;
    return std::move(*this);
  }
  // Without a tint, a vector asset is drawn in the theme's text colour.
  Image template_rendering(bool on) && {
    template_ = on;
    return std::move(*this);
  }
  Image content_fit(ContentFit fit) && {
    content_fit_ = fit;
    return std::move(*this);
  }

  // A native node without a usable ratio; with one, a node of its own layout that keeps it
  // (the native measurement when nothing is proposed).
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::optional<double> aspect_ratio_;
  std::optional<Source<qor_core::Color>> tint_;
  Source<ImageSource> source_;
  std::uint8_t reserved_ = 0;
  bool template_ = false;
  ContentFit content_fit_ = ContentFit::Contain;
};

}  // namespace qor_pieces
