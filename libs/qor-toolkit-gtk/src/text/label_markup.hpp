#pragma once

// Pango markup for a label's text and its styled runs. The label renderer wraps the result in
// its own outer span.

#include <span>
#include <string>
#include <string_view>

#include "qor_core/label_runs.hpp"

namespace qor_toolkit_gtk {

// Appends `text` with & < > " ' replaced by entities; everything else, line breaks included,
// is copied.
void escape_markup_text(std::string_view text, std::string& out);

// Appends ` name="value"` with the value escaped.
void append_attribute(std::string& out, std::string_view name, std::string_view value);

// Text outside runs is escaped and unstyled. A run is skipped (its text stays, unstyled) when
// its range is reversed, runs past the text, splits a UTF-8 character or starts before the end
// of the previous run written. `base_size` is the label's size in points.
std::string build_pango_markup(std::string_view text, std::span<const qor_core::LabelRun> runs,
                               double base_size);

}  // namespace qor_toolkit_gtk
