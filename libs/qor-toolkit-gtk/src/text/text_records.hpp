#pragma once

// What labels keep per widget: their text record. Per thread; built on first use and torn down
// with the thread's state (access after teardown panics). Main thread.

#include <memory>

#include "qor_contract/widget_records.hpp"

namespace qor_toolkit_gtk {

struct LabelRecord;  // laid out by label_record.hpp

struct TextRecords {
  qor_contract::ObjectRecords<std::shared_ptr<LabelRecord>> label_texts{
      "qor-backend-label-texts", qor_contract::OnUnmount::keep};
};

TextRecords& text_records();

}  // namespace qor_toolkit_gtk
