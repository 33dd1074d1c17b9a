/*
 * Keeps built nodes in step with the sources their properties came from: each binding creates one
 * effect that sends changed values to its node. A source that is not reactive gets no effect,
 * since the value read at build time stays right. Plain texts go through watch_node_text with a
 * ready-made update whose string is replaced in place; markdown labels and navigation titles go
 * through bind_source, which makes a new update for each value. Progress has its own effect, as it
 * compares clamped numbers.
 */
#include "qor_pieces/sources/bindings.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "qor/source_location.hpp"
#include "qor_core/markdown.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_pieces/structure/text_watch.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

// Every effect of a binding is created here, whichever piece binds.
constexpr qor::SourceLocation kBindAt = qor::SourceLocation::current();

// Follows `source` from the value the build read; `send` hands one changed value to the tree.
template <class T, class Send>
void bind_source(Source<T> source, Send send) {
  if (!source.is_reactive()) return;
  // Read untracked, so that calling this from inside an effect does not tie that effect to the
  // source.
  std::optional<T> shown(source.read_untracked());
  watch_property(std::move(source), std::move(shown), std::move(send), kBindAt);
}

// fmax drops a NaN in favour of its other argument, so a NaN has to be passed through before
// clamping. 1.7 becomes 1 and -0.2 becomes 0.
double clamp_progress_keeping_nan(double value) noexcept {
  return std::isnan(value) ? value : std::fmin(std::fmax(value, 0.0), 1.0);
}

}  // namespace

double clamp_progress(double value) noexcept {
  // The larger of the value and 0 first: a NaN becomes 0 and never reaches the backend.
  return std::fmin(std::fmax(value, 0.0), 1.0);
}

void bind_label_text(Source<std::string> text, qor_core::NodeId label, qor_core::Font base_font,
                     bool markdown) {
  if (!text.is_reactive()) return;
  if (!markdown) {
    using Update = qor_core::LabelUpdate;
    // `text` is not moved here: another argument of the same call reads it, and the order in which
    // arguments are evaluated is not fixed.
    watch_node_text(
        text, label, Update{Update::Text{text.read_untracked()}},
        [](Update& update) -> std::string& { return std::get<Update::Text>(update.change).text; },
        true, kBindAt);
    return;
  }
  // Each value is parsed anew, and text and runs go out in one update, so the runs never refer to
  // an older text.
  bind_source(std::move(text), [label, base_font = std::move(base_font)](const std::string& value) {
    qor_core::InlineMarkdown parsed = qor_core::parse_inline_markdown(value, base_font);
    const qor_core::LabelUpdate update{
        qor_core::LabelUpdate::TextAndRuns{std::move(parsed.text), std::move(parsed.runs)}};
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(label, update, true);
    });
  });
}

// The single run covers the whole text, counted in bytes: "Docs" gives 0 to 4, and an empty text 0
// to 0.
std::vector<qor_core::LabelRun> link_runs(const qor_core::LabelRun& link, std::string_view text) {
  qor_core::LabelRun run = link;
  run.start = 0;
  run.end = text.size();
  return {std::move(run)};
}

void bind_link_text(Source<std::string> text, qor_core::NodeId label, qor_core::LabelRun link_run) {
  if (!text.is_reactive()) return;
  using Update = qor_core::LabelUpdate;
  std::string shown = text.read_untracked();
  // Made before `shown` is moved into the update, as the run's end is its size.
  std::vector<qor_core::LabelRun> runs = link_runs(link_run, shown);
  watch_node_text(
      text, label, Update{Update::TextAndRuns{std::move(shown), std::move(runs)}},
      [](Update& update) -> std::string& {
        return std::get<Update::TextAndRuns>(update.change).text;
      },
      true, kBindAt,
      [link_run = std::move(link_run)](Update& update) {
        auto& change = std::get<Update::TextAndRuns>(update.change);
        // Worked out again from the text in the update, so a longer or shorter text is still
        // covered to its end.
        change.runs = link_runs(link_run, change.text);
      });
}

void bind_button_label(Source<std::string> label, qor_core::NodeId button) {
  if (!label.is_reactive()) return;
  using Update = qor_core::ButtonUpdate;
  watch_node_text(
      label, button, Update{Update::Title{label.read_untracked()}},
      [](Update& update) -> std::string& { return std::get<Update::Title>(update.change).text; },
      true, kBindAt);
}

void bind_placeholder(Source<std::string> placeholder, qor_core::NodeId field) {
  if (!placeholder.is_reactive()) return;
  using Update = qor_core::TextFieldUpdate;
  watch_node_text(
      placeholder, field, Update{Update::Placeholder{placeholder.read_untracked()}},
      [](Update& update) -> std::string& {
        return std::get<Update::Placeholder>(update.change).placeholder;
      },
      false, kBindAt);
}

void bind_nav_title(Source<std::string> title, qor_core::NodeId nav) {
  bind_source(std::move(title), [nav](const std::string& value) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(
          nav, qor_core::NavCommand{qor_core::NavCommand::SetTitle{value}}, false);
    });
  });
}

void bind_progress_value(Source<double> value, qor_core::NodeId progress, double build_value) {
  const Source<double>::Producer* producer = value.producer();
  // No producer means a constant value. The effect captures a copy of the producer, as `value`
  // ends with this call.
  if (producer == nullptr) return;
  // The effect compares clamped values, so a move beyond the range sends nothing more. A NaN
  // stays NaN there and counts as a change on every run; the bar is sent 0 for it.
  qor_reactive::Effect::sync_from(
      clamp_progress_keeping_nan(build_value),
      [producer = *producer] { return clamp_progress_keeping_nan((*producer)()); },
      [progress](double clamped) {
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(
              progress,
              qor_core::ProgressUpdate{qor_core::ProgressUpdate::Fraction{clamp_progress(clamped)}},
              false);
        });
      },
      kBindAt);
}

}  // namespace qor_pieces
