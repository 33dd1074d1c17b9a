/*
 * Builds labels and links: the text is checked against its styled runs, the font settings are
 * folded into one text style, and the node is created before its handlers and bindings are
 * attached. A label binds its own text. A link on a backend with text links builds the label
 * without that binding and binds the text together with its link run; on other backends it becomes
 * a tappable label with the button role.
 */
#include "qor_pieces/leaves/label.hpp"

#include <algorithm>
#include <cmath>

#include "qor/log.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/markdown.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/sources/bindings.hpp"
#include "qor_pieces/structure/binding_effects.hpp"

namespace qor_pieces {
namespace {

constexpr std::string_view kLeavesTarget = "qor_pieces::leaves";

// The shown text and its runs, checked: a bad run drops them all, with one warning.
struct CheckedText {
  std::string text;
  std::vector<qor_core::LabelRun> runs;
};

// Takes both by value and hands them back, so the text is kept whatever the check says. Validation
// stops at the first problem, which is the one logged.
CheckedText checked_text(std::string text, std::vector<qor_core::LabelRun> runs) {
  if (std::optional<std::string> problem = validate_label_runs(text, runs)) {
    qor::log(qor::Level::Warn, kLeavesTarget, "label runs ignored — {}; the text renders unstyled",
             *problem);
    runs.clear();
  }
  return {std::move(text), std::move(runs)};
}

bool any_link(const std::vector<qor_core::LabelRun>& runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const qor_core::LabelRun& run) { return run.link.has_value(); });
}

// An absent colour becomes an explicit NoColor value.
qor_core::ColorChange color_change(const std::optional<qor_core::Color>& color) {
  if (color) return *color;
  return qor_core::NoColor{};
}

// Sends each changed colour of a reactive source; the first run sends the colour shown.
void bind_label_color(const Source<qor_core::Color>& color, qor_core::NodeId label) {
  bind_node_value(
      color, label,
      [](const qor_core::Color& value) {
        return qor_core::LabelUpdate{qor_core::LabelUpdate::Color{value}};
      },
      false);
}

}  // namespace

// Folds font and scale into one style. A font with an explicit size of 10 and a scale of 1.5 keeps
// its kind and gets a custom size of 15. A preset of 20 points at the same scale becomes a custom
// size of 30. A scale that is zero, negative, infinite or not a number is ignored, like a scale of
// 1.
qor_core::LabelTextStyle label_text_style(const qor_core::Font& font, double scale, bool italic,
                                          bool tabular_figures, bool monospace,
                                          qor_core::FontWeight weight) {
  qor_core::LabelTextStyle style;
  style.kind = font.tag;
  style.custom_family = font.family;
  if (const std::optional<double> size = font.explicit_size()) style.custom_size = *size;
  style.italic = italic;
  style.tabular_figures = tabular_figures;
  style.monospace = monospace;
  style.weight = weight;
  // A scaled preset becomes its size in points, keeping the preset's own weight.
  if (scale != 1.0 && std::isfinite(scale) && scale > 0) {
    // A preset has no size of its own to multiply, so its points are looked up first. A weight the
    // caller set is left alone.
    if (!font.explicit_size()) {
      using qor_core::TextStyleKind;
      const qor_core::TextStylePreset preset = qor_core::text_style_preset(font.tag);
      style.custom_size = preset.points;
      // Only a weight the custom size would not draw by itself is named.
      if (weight == qor_core::FontWeight::Unset &&
          preset.weight != qor_core::text_style_preset(TextStyleKind::CustomSize).weight) {
        style.weight = preset.weight;
      }
      style.kind = TextStyleKind::CustomSize;
    }
    // By now the custom size holds either the font's explicit size or the preset's points, so one
    // multiplication serves both.
    style.custom_size *= scale;
  }
  return style;
}

// Carries the label's look into a run, so linked text keeps its colour and font. No range is set
// here; the link's build passes the run on together with the text.
qor_core::LabelRun Label::link_run(std::string target) const {
  qor_core::LabelRun run;
  if (parts_.color) run.foreground = parts_.color->read_untracked();
  run.style =
      qor_core::TextStyle{parts_.font,      parts_.scale, parts_.italic, parts_.tabular_figures,
                          parts_.monospace, parts_.weight};
  run.link = std::move(target);
  return run;
}

namespace {

// The label's build; a `Link` binds the text itself, with its run.
qor_core::NodeId build_label(Label::Parts parts, qor_core::NodeId parent, bool bind_text) {
  std::string source_text = parts.text.read_untracked();
  CheckedText shown;
  // Markdown text brings its own runs from the parser; runs given in the parts are not used for
  // it.
  if (parts.markdown) {
    qor_core::InlineMarkdown parsed = qor_core::parse_inline_markdown(source_text, parts.font);
    shown = checked_text(std::move(parsed.text), std::move(parsed.runs));
  } else {
    // The runs are copied, not moved, because the search for links further down still needs them.
    shown = checked_text(std::move(source_text), parts.runs);
  }
  std::optional<qor_core::Color> color;
  if (parts.color) color = parts.color->read_untracked();

  qor_core::LabelProps props;
  props.text = std::move(shown.text);
  props.runs = std::move(shown.runs);
  props.color = color_change(color);
  props.text_style = label_text_style(parts.font, parts.scale, parts.italic, parts.tabular_figures,
                                      parts.monospace, parts.weight);
  props.wrap = parts.wrap;
  props.dim = parts.dimmed;
  props.alignment = parts.alignment;
  const qor_core::NodeId node = qor_core::add_native_node(parent, "qor.label", props, {});

  // Markdown gets the handler even when the first text has no link, since a later text of the
  // source may have one.
  if (parts.on_link || parts.markdown || any_link(parts.runs)) {
    add_label_link_handler(node, std::move(parts.on_link));
  }
  // Moves the text source and the font out of the parts, so it must follow the style built from
  // the font above.
  if (bind_text) {
    bind_label_text(std::move(parts.text), node, std::move(parts.font), parts.markdown);
  }
  if (parts.color) bind_label_color(*parts.color, node);
  return node;
}

}  // namespace

qor_core::NodeId Label::build(qor_core::NodeId parent) && {
  return build_label(std::move(parts_), parent, true);
}

qor_core::NodeId Label::build_without_text_binding(qor_core::NodeId parent) && {
  return build_label(std::move(parts_), parent, false);
}

qor_core::NodeId Link::build(qor_core::NodeId parent) && {
  // Any level other than full support takes the tappable path below.
  if (qor_core::with_tree([&](qor_core::Tree& tree) {
        return tree.backend().capability_support(qor_core::Cap::TextLinks);
      }) == qor_core::SupportLevel::Supported) {
    // Copied out, along with the run below, before the label is moved into its build. The same
    // source then drives the text binding.
    Source<std::string> text_source = label_.parts().text;
    const std::string text = text_source.read_untracked();
    // The target is copied into the run because the tap handler takes the original afterwards.
    qor_core::LabelRun run = label_.link_run(target_);
    const qor_core::NodeId node =
        std::move(label_).runs(link_runs(run, text)).build_without_text_binding(parent);
    bind_link_text(std::move(text_source), node, std::move(run));
    add_tap_link_handler(node, std::move(target_));
    return node;
  }
  // Without text links the whole label is tappable, in the link colour, and reads as a button.
  if (!label_.parts().color) label_ = std::move(label_).color(qor_core::kLinkColor);
  // Tells assistive technology that the label can be activated, which its text alone does not
  // convey.
  AccessibilitySpec button_role;
  button_role.info.role = qor_core::AccessibilityRole::Button;
  return std::move(label_)
      .on_tap([target = std::move(target_)] { open_link_target(target); })
      .accessibility(std::move(button_role))
      .build(parent);
}

}  // namespace qor_pieces
