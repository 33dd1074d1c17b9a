#pragma once
// Bindings of reactive sources to a built node. Each takes the source, the node and the
// property's extra data. A fixed source is released and nothing else happens. A reactive source
// gets an effect (priority 0) that starts from the value the build read, re-evaluates the
// closure when what it read changes and, only when the value really changed, hands one update
// record to the tree. An update for a node that is gone meanwhile is ignored by the tree.

#include <string>
#include <string_view>
#include <vector>

#include "qor_core/font.hpp"
#include "qor_core/label_runs.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

// `LabelUpdate::Text`, or with `markdown` `TextAndRuns` parsed against `base_font`; relayout.
void bind_label_text(Source<std::string> text, qor_core::NodeId label, qor_core::Font base_font,
                     bool markdown);
// The runs of a link label showing `text`: `link` spanning all of it (start 0, end its length in
// bytes).
std::vector<qor_core::LabelRun> link_runs(const qor_core::LabelRun& link, std::string_view text);

// `LabelUpdate::TextAndRuns` with one run: `link_run` spanning the whole new text; relayout.
void bind_link_text(Source<std::string> text, qor_core::NodeId label, qor_core::LabelRun link_run);
// `ButtonUpdate::Title`; relayout.
void bind_button_label(Source<std::string> label, qor_core::NodeId button);
// `TextFieldUpdate::Placeholder`; no relayout.
void bind_placeholder(Source<std::string> placeholder, qor_core::NodeId field);
// `ProgressUpdate::Fraction` with the value clamped to 0..1; `build_value` is the clamped value
// the build showed. A NaN counts as a change on every run and is sent as 0. No relayout.
void bind_progress_value(Source<double> value, qor_core::NodeId progress, double build_value);

// A value clamped to 0..1 as progress shows it: the larger of it and 0, then the smaller of that
// and 1, so NaN shows as 0.
double clamp_progress(double value) noexcept;

}  // namespace qor_pieces
