#pragma once
// The text leaf. `Label` describes one text: fixed or reactive, with styled runs or inline
// markdown, a colour, a font and paragraph options, and an optional handler of activated links.
// Its build creates one "qor.label" node, fills its props once, binds a reactive text and colour
// with effects and, when the text can hold links, registers the link handler. `Link` shows a
// label whose whole text is one link to a fixed target.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor_core/color.hpp"
#include "qor_core/font.hpp"
#include "qor_core/label_runs.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

using qor_core::TextAlignment;

// None when the runs fit the text, else the first problem: runs must be ascending and
// non-overlapping, end inside the text, not be inverted and not split a multi-byte character.
std::optional<std::string> validate_label_runs(std::string_view text,
                                               const std::vector<qor_core::LabelRun>& runs);

class Label : public Decoratable<Label> {
 public:
  // The builder's fields with their defaults.
  struct Parts {
    Source<std::string> text;
    std::vector<qor_core::LabelRun> runs;
    bool markdown = false;
    std::optional<Source<qor_core::Color>> color;  // none: the theme's text colour
    qor_core::Font font;
    double scale = 1.0;
    bool italic = false;
    bool tabular_figures = false;
    bool monospace = false;
    qor_core::FontWeight weight = qor_core::FontWeight::Unset;
    bool wrap = true;
    bool dimmed = false;
    TextAlignment alignment = TextAlignment::Leading;
    std::optional<LinkHandler> on_link;
  };

  explicit Label(Source<std::string> text) : parts_{std::move(text)} {}

  Label runs(std::vector<qor_core::LabelRun> runs) && {
    parts_.runs = std::move(runs);
    return std::move(*this);
  }
  // The text is inline markdown; the runs given here are then not used.
  Label markdown(bool on = true) && {
    parts_.markdown = on;
    return std::move(*this);
  }
  Label color(Source<qor_core::Color> color) && {
    parts_.color = std::move(color);
    return std::move(*this);
  }
  Label font(qor_core::Font font) && {
    parts_.font = std::move(font);
    return std::move(*this);
  }
  // A factor on the font's point size.
  Label scale(double scale) && {
    parts_.scale = scale;
    return std::move(*this);
  }
  Label italic(bool on = true) && {
    parts_.italic = on;
    return std::move(*this);
  }
  Label tabular_figures(bool on = true) && {
    parts_.tabular_figures = on;
    return std::move(*this);
  }
  Label monospace(bool on = true) && {
    parts_.monospace = on;
    return std::move(*this);
  }
  // FontWeight::Unset keeps the font's own.
  Label weight(qor_core::FontWeight weight) && {
    parts_.weight = weight;
    return std::move(*this);
  }
  // Off: one line, ellipsized at the end.
  Label wrap(bool on) && {
    parts_.wrap = on;
    return std::move(*this);
  }
  Label dimmed(bool on = true) && {
    parts_.dimmed = on;
    return std::move(*this);
  }
  Label alignment(TextAlignment alignment) && {
    parts_.alignment = alignment;
    return std::move(*this);
  }
  // Activated links go to `handler` instead of being opened.
  Label on_link(LinkHandler handler) && {
    parts_.on_link = std::move(handler);
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;
  // The same without the text's binding; the caller follows a reactive text itself.
  qor_core::NodeId build_without_text_binding(qor_core::NodeId parent) &&;

  // The run a `Link` gives its whole text: the label's colour and style and the target; its
  // range is set by `link_runs`.
  qor_core::LabelRun link_run(std::string target) const;
  const Parts& parts() const noexcept { return parts_; }

 private:
  Parts parts_;
};

// The base style of a label's whole text: the font with `scale` applied to its point size.
qor_core::LabelTextStyle label_text_style(const qor_core::Font& font, double scale, bool italic,
                                          bool tabular_figures, bool monospace,
                                          qor_core::FontWeight weight);

// A label whose whole text is one link to `target`: "#" and a route name opens that route,
// anything else is handed to the system as an address.
class Link : public Decoratable<Link> {
 public:
  Link(Label label, std::string target) : label_(std::move(label)), target_(std::move(target)) {}
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  Label label_;
  std::string target_;
};

}  // namespace qor_pieces
