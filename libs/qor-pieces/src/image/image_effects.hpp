#pragma once
// The effects that keep a "qor.image" node in step with its piece's sources. Each starts with
// nothing sent, so its first run, right away, sends the build's value once more.

#include <string>

#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/image/image.hpp"
#include "qor_pieces/image/symbol_image.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces::detail {

// `ImageSourceUpdate` with relayout, whenever the source differs from the one sent last.
void follow_image_source(Source<ImageSource> source, qor_core::NodeId node);
// `ImageSourceUpdate` of the named asset in `weight`, with relayout, whenever the asset name
// differs from the one sent last.
void follow_symbol_name(Source<std::string> name, SymbolWeight weight, qor_core::NodeId node);
// `ImageTintUpdate` without relayout whenever the colour differs from the one sent last (a NaN
// component never equals, so such a colour is sent on every run).
void follow_tint(Source<qor_core::Color> tint, qor_core::NodeId node);

}  // namespace qor_pieces::detail
