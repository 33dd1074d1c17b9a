#pragma once
// A push button: a label, an optional icon, a style or a tint, enabled and active states and a
// press action. Its build creates one "qor.button" node and follows every reactive part with an
// effect that is sent once right after the build and again on each real change.

#include <optional>
#include <string>
#include <utility>

#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"

namespace qor_pieces {

using ButtonStyle = qor_core::ButtonStyle;
class Button : public Decoratable<Button> {
 public:
  explicit Button(Source<std::string> label) : label_(std::move(label)) {}

  // Overrides the style with the tinted style (tag 3) of this colour.
  Button tint(Source<qor_core::Color> tint) && {
    tint_ = std::move(tint);
    return std::move(*this);
  }
  Button style(ButtonStyle style) && {
    style_ = style;
    return std::move(*this);
  }
  Button icon(Source<ToolbarIcon> icon) && {
    icon_ = std::move(icon);
    return std::move(*this);
  }
  Button on_press(PressAction action) && {
    on_press_ = std::move(action);
    return std::move(*this);
  }
  Button enabled(Source<bool> enabled) && {
    enabled_ = std::move(enabled);
    return std::move(*this);
  }
  // Shown checked.
  Button active(Source<bool> active) && {
    active_ = std::move(active);
    return std::move(*this);
  }
  // With an icon: the icon alone, the label as its tooltip.
  Button icon_only(bool on = true) && {
    icon_only_ = on;
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::optional<Source<qor_core::Color>> tint_;
  ButtonStyle style_;
  Source<std::string> label_;
  std::optional<Source<ToolbarIcon>> icon_;
  std::optional<PressAction> on_press_;
  Source<bool> enabled_{true};
  Source<bool> active_{false};
  bool icon_only_ = false;
};

// The tinted style of a colour.
constexpr ButtonStyle tinted_style(qor_core::Color color) noexcept { return ButtonStyle{3, color}; }

}  // namespace qor_pieces
