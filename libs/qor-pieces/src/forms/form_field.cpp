/*
 * Gives a form field an accessibility label taken from a text source, and keeps it current when
 * the source is reactive. The first text is set directly; later ones arrive through a watcher on
 * the same node.
 */
#include "qor_pieces/forms/form_field.hpp"

#include <optional>
#include <utility>

#include "qor_core/accessibility.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_pieces/structure/binding_effects.hpp"

namespace qor_pieces {
namespace {

void set_label(qor_core::NodeId field, const std::string& text) {
  qor_core::AccessibilityInfo patch;
  patch.label = text;
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeAccessibility(tree).set_accessibility(field, patch);
  });
}

}  // namespace

void label_form_field(qor_core::NodeId field, Source<std::string> label) {
  const std::optional<qor_core::AccessibilityInfo> current =
      qor_core::with_tree([field](qor_core::Tree& tree) {
        return qor_core::TreeAccessibility(tree).accessibility(field);
      });
  // A field that already has a label keeps it, and no watcher is started for it.
  if (!current || current->label) return;
  std::string text = label.read_untracked();
  // Set before `text` is moved into the watcher below.
  set_label(field, text);
  if (!label.is_reactive()) return;
  watch_property(std::move(label), std::optional<std::string>(std::move(text)),
                 [field](const std::string& changed) { set_label(field, changed); });
}

}  // namespace qor_pieces
