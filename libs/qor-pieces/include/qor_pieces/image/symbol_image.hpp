#pragma once
// A named symbol drawn in one of three weights, as a "qor.image" node whose source is the asset
// named by the symbol and its weight ("gear__light", "gear", "gear__bold"). The name and the
// tint may each be fixed or follow signals.
//
// After the build, a reactive name gets an effect that sends the new asset name (relayout on)
// whenever it differs from the last one sent, and a tint, fixed or reactive, gets an effect that
// sends `ImageTintUpdate` (relayout off) whenever the colour differs from the last one sent.
// Neither has sent anything at first, so each sends its build value once more right away.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

enum class SymbolWeight : std::uint8_t { Light = 0, Regular = 1, Bold = 2 };

// The asset of `name` in `weight`: "<name>__light", "<name>" or "<name>__bold".
std::string symbol_asset_name(std::string_view name, SymbolWeight weight);

class SymbolImage : public Decoratable<SymbolImage> {
 public:
  explicit SymbolImage(Source<std::string> name) : name_(std::move(name)) {}

  SymbolImage tint(qor_core::Color color) && {
    tint_.emplace(color);
    return std::move(*this);
  }
  // Replaces the tint (fixed or reactive) with the colour `color` returns, followed by an effect.
  SymbolImage tint(qor::SharedFn<qor_core::Color()> color) && {
    tint_.emplace(std::move(color));
    return std::move(*this);
  }
  SymbolImage reserved(std::uint8_t value) && {
    reserved_ = value;
    return std::move(*this);
  }
  // Without a tint, the symbol is drawn in the theme's text colour.
  SymbolImage template_rendering(bool on) && {
    template_ = on;
    return std::move(*this);
  }
  SymbolImage weight(SymbolWeight weight) && {
    weight_ = weight;
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::optional<Source<qor_core::Color>> tint_;
  Source<std::string> name_;
  std::uint8_t reserved_ = 0;
  bool template_ = false;
  SymbolWeight weight_ = SymbolWeight::Regular;
};

}  // namespace qor_pieces
