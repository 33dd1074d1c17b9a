#include "qor_pieces/image/check_mark.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qor_core/symbols.hpp"
#include "qor_pieces/image/image.hpp"

namespace qor_pieces {
namespace {

// The markup is the same for every check mark, so one buffer serves them all.
std::shared_ptr<const std::vector<std::uint8_t>> check_markup() {
  static const auto bytes = [] {
    const std::string markup = qor_core::symbol_svg_markup(qor_core::Symbol::Check).value_or("");
    return std::make_shared<const std::vector<std::uint8_t>>(markup.begin(), markup.end());
  }();
  return bytes;
}

}  // namespace

qor_core::AnyPiece check_mark_image() {
  return Image(qor_core::ImageBytes{check_markup()})
      .frame(FrameSpec{kCheckMarkSide, kCheckMarkSide, true})
      .into_any();
}

}  // namespace qor_pieces
