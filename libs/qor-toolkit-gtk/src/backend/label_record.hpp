#pragma once

// What a label widget shows, kept beside it so the layout can measure the label without asking
// GTK for a text it may not have laid out yet.

#include <optional>
#include <string>
#include <vector>

#include "qor_core/label_runs.hpp"
#include "qor_toolkit_gtk/label_style.hpp"

namespace qor_toolkit_gtk {

struct LabelRecord {
  std::string text;
  // Set for styled text, even with no run in it: such a label is shown and measured as markup.
  std::optional<std::vector<qor_core::LabelRun>> runs;
  LabelStyle style;
};

}  // namespace qor_toolkit_gtk
