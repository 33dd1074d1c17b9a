#pragma once

// What labels keep per widget: their text record. Per thread; built on first use and torn down
// with the thread's state (access after teardown panics). Main thread.

#include <memory>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"

namespace qor_toolkit_gtk {

struct LabelRecord;  // laid out by label_record.hpp

struct TextRecords {
  static constexpr const char* kSlotName = "text records";

  qor_contract::ObjectRecords<std::shared_ptr<LabelRecord>> label_texts{
      "qor-backend-label-texts", qor_contract::OnUnmount::keep};
};

inline TextRecords& text_records() { return subject_slot<TextRecords>.get(); }

}  // namespace qor_toolkit_gtk
