#pragma once

// What a label widget shows, kept beside it: the label is rendered again from the whole record on
// each change, and the layout measures it without asking GTK for a text it may not have laid out.
// The records are per thread, built on first use and torn down with the thread's state (access
// after teardown panics). Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"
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

// The text subject's records: each label's record, by label.
struct TextRecords {
  static constexpr const char* kSlotName = "text records";

  qor_contract::ObjectRecords<std::shared_ptr<LabelRecord>> label_texts{
      "qor-backend-label-texts", qor_contract::OnUnmount::keep};
};

inline TextRecords& text_records() { return subject_slot<TextRecords>.get(); }

}  // namespace qor_toolkit_gtk
