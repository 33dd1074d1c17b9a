/*
 * Lays a partial accessibility patch over a record in place; a field the patch leaves at its empty
 * value keeps what the record already had.
 */
#include "qor_core/accessibility.hpp"

namespace qor_core {
namespace {

void take_text(std::optional<std::string>& into, const std::optional<std::string>& from) {
  if (from) into = *from;
}

}  // namespace

void merge_accessibility(AccessibilityInfo& record, const AccessibilityInfo& patch) {
  take_text(record.label, patch.label);
  take_text(record.description, patch.description);
  take_text(record.value_text, patch.value_text);
  take_text(record.identifier, patch.identifier);
  if (patch.role != AccessibilityRole::None) {
    record.role = patch.role;
    // A level sent with role None is ignored.
    record.heading_level = patch.heading_level;
  }
  // Once true, these stay true; a patch with false cannot clear them.
  record.hidden = record.hidden || patch.hidden;
  record.second_flag = record.second_flag || patch.second_flag;
  if (patch.selected != SelectedState::Unset) record.selected = patch.selected;
}

}  // namespace qor_core
