#pragma once
// A label's remembered style, colour, text and runs, rendered again from the whole record on each
// change: plain text with an attribute list, or markup when the text has runs. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "qor_core/label_runs.hpp"
#include "qor_core/props.hpp"
#include "text/label_record.hpp"
#include "text/label_style.hpp"

namespace qor_toolkit_gtk {

// The backend's style record for a label's text style and colour.
LabelStyle label_style_of(const qor_core::LabelTextStyle& text_style,
                          std::optional<qor_core::Rgba> color);

// Stores the given style (none keeps the current one) and colour change, then renders.
void set_label_style(GtkLabel* label, const std::optional<qor_core::LabelTextStyle>& text_style,
                     const qor_core::ColorChange& color);

// Plain text (no runs) is set only when it differs from what the label shows; text with runs
// becomes markup.
void set_label_text(GtkLabel* label, const std::string& text,
                    const std::vector<qor_core::LabelRun>& runs);

// Plain text, set only when it differs from what the label shows. A label holding styled text
// leaves styled mode, as with `set_label_text` without runs: its styled record would otherwise
// come back with the next style change.
void set_plain_label_text(GtkLabel* label, const std::string& text);

}  // namespace qor_toolkit_gtk
