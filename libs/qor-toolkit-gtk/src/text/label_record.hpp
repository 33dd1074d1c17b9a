#pragma once

// What a label widget shows, kept beside it: the label is rendered again from the whole record on
// each change, and the layout measures it without asking GTK for a text it may not have laid out.

#include <optional>
#include <string>
#include <vector>

#include "qor_core/label_runs.hpp"
#include "text/label_style.hpp"

namespace qor_toolkit_gtk {

struct LabelRecord {
  LabelStyle style;  // text style and colour
  // Present only for styled text, even with no run in it: such a label is shown and measured as
  // markup. Plain text lives in the label itself.
  std::optional<std::string> text;
  std::vector<qor_core::LabelRun> runs;
};

}  // namespace qor_toolkit_gtk
