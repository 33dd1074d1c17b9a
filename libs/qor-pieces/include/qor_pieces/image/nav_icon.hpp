#pragma once
// The icons of navigation entries. An entry keeps icon factories rather than built icons: each
// call of a factory makes a fresh piece, a `NavImage` framed to 20 by 20, so the entry can show
// its icon in as many places as it likes. The two factory variants differ only in whether the
// picture is drawn as a template (in the theme's text colour when it has no tint), which suits
// named symbols, or in its own colours, which suits image files.

#include <cstdint>
#include <optional>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/image/image.hpp"

namespace qor_pieces {

// What an entry's icon is computed from: given the carried byte (for a sidebar row, the icon
// slot: 0 leading, 1 trailing), the picture and the tint. Both are called from effects, so the
// signals they read are followed.
struct NavIconRef {
  qor::SharedFn<ImageSource(std::uint8_t)> image;
  qor::SharedFn<std::optional<qor_core::Color>(std::uint8_t)> tint;
};

// The variant flags: 1 draws the picture as a template, 0 in its own colours.
inline constexpr std::uint8_t kNavIconOwnColours = 0;
inline constexpr std::uint8_t kNavIconTemplate = 1;

// The "qor.image" node of an entry's icon. The picture follows the reference like any reactive
// image source; the tint has an effect of its own that sends it right after the build and then
// whenever it changes.
class NavImage {
 public:
  NavImage(NavIconRef icon, std::uint8_t carried, std::uint8_t variant)
      : icon_(std::move(icon)), carried_(carried), variant_(variant) {}

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  NavIconRef icon_;
  std::uint8_t carried_;
  std::uint8_t variant_;
};

// The `NavImage` in a frame of 20 by 20: the frame's node is the outermost, the image its child.
qor_core::AnyPiece nav_icon_piece(NavIconRef icon, std::uint8_t carried, std::uint8_t variant);

// Makes a new, independent framed icon at every call; calling it consumes nothing.
class NavIconFactory {
 public:
  NavIconFactory(NavIconRef icon, std::uint8_t carried, std::uint8_t variant)
      : icon_(std::move(icon)), carried_(carried), variant_(variant) {}

  qor_core::AnyPiece operator()() const;
  std::uint8_t variant() const noexcept { return variant_; }

 private:
  NavIconRef icon_;
  std::uint8_t carried_;
  std::uint8_t variant_;
};

// The factory of an icon drawn as a template (a named symbol).
NavIconFactory template_icon_factory(NavIconRef icon, std::uint8_t carried);
// The factory of an icon drawn in its own colours (an image file).
NavIconFactory own_colours_icon_factory(NavIconRef icon, std::uint8_t carried);

}  // namespace qor_pieces
