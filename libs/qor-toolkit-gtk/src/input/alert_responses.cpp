// Alert "response" ids read as presentation answers.
#include "input/alert_responses.hpp"

#include <cstdint>
#include <string>

#include "qor/parse.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

qor_core::PresentationAnswer numbered_response_answer(std::string_view id) {
  // A negative number wraps in the conversion below: "-1" answers 18446744073709551615.
  const auto number = qor::parse_int<std::int64_t>(id);
  if (!number) return std::monostate{};
  return static_cast<std::uint64_t>(*number);
}

qor_core::PresentationAnswer text_response_answer(std::string_view id, std::string_view text) {
  // An "ok" with an empty entry answers an empty string, which stays distinct from a cancelled
  // answer.
  if (id != "ok") return std::monostate{};
  return std::string(text);
}

void connect_numbered_response(AdwMessageDialog* dialog, AnswerSink complete) {
  qor_core::connect(dialog, "response", [complete](AdwMessageDialog*, const char* id) {
    (*complete)(numbered_response_answer(id != nullptr ? id : ""));
  });
}

void connect_text_response(AdwMessageDialog* dialog, GtkEditable* entry, AnswerSink complete) {
  // Held weakly, so the handler neither keeps the entry alive nor reads one that is gone.
  qor_core::GWeak<GObject> field(G_OBJECT(entry));
  qor_core::connect(dialog, "response", [complete, field](AdwMessageDialog*, const char* id) {
    // The text belongs to the entry, so this reference must last until the answer has copied it.
    // If the entry is gone, "ok" answers an empty text.
    const qor_core::GRef<GObject> held = field.lock();
    const char* text = held ? gtk_editable_get_text(GTK_EDITABLE(held.get())) : "";
    (*complete)(text_response_answer(id != nullptr ? id : "", text));
  });
}

}  // namespace qor_toolkit_gtk
