// The placeholder label of a kind without a renderer.
#include "qor_contract/placeholder.hpp"

#include "qor_core/missing_renderers.hpp"

namespace qor_contract {

std::string placeholder_text(std::string_view kind) {
  std::string text = "⟨";
  text += kind;
  text += "⟩";
  return text;
}

qor_core::GRef<GtkWidget> build_placeholder(std::string_view kind) {
  qor_core::warn_missing_renderer(kind, kBackendName);
  // Plain text: a kind is a name, never markup.
  return qor_core::GRef<GtkWidget>::retain(gtk_label_new(placeholder_text(kind).c_str()));
}

}  // namespace qor_contract
