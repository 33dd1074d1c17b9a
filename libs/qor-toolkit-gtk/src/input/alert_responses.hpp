#pragma once

// The answers of alert dialogs: their "response" ids as presentation answers. The dialog code
// connects them and completes the presentation. Main thread.

#include <adwaita.h>

#include <string_view>

#include "qor/function.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk {

using AnswerSink = qor::SharedFn<void(const qor_core::PresentationAnswer&)>;

// A numbered response: decimal digits with one optional leading sign, read as a signed 64-bit
// number (its two's-complement bits in the answer). An empty id, a lone sign, any other
// character or an overflow answer as cancelled (no value).
qor_core::PresentationAnswer numbered_response_answer(std::string_view id);

// A text-input response: "ok" answers the entry's text; any other response is cancelled.
qor_core::PresentationAnswer text_response_answer(std::string_view id, std::string_view text);

// "response" of an alert whose answer is a number.
void connect_numbered_response(AdwMessageDialog* dialog, AnswerSink complete);
// "response" of an alert that asks for a text in `entry`.
void connect_text_response(AdwMessageDialog* dialog, GtkEditable* entry, AnswerSink complete);

}  // namespace qor_toolkit_gtk
