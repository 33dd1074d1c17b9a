// The core services' side of what the tree's road and its flush hand over.
#include "tree/services_seam.hpp"

#include "qor_core/commands.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/toolbar_model.hpp"

namespace qor_core::services_seam {

// Routes, listeners and pending segments of an earlier tree must not carry over to the new one.
void tree_installed() { reset_nav(); }

// Returns true when the event is one of the four kinds served here, even if its target is gone,
// such as an answer for a presentation no longer pending. False leaves the event to the caller.
bool handle_internal_work(const TreeEvent& event) {
  if (const auto* answer = event.get_if<TreeEvent::PresentationAnswered>()) {
    complete_presentation(answer->presentation, answer->answer);
  } else if (const auto* menu = event.get_if<TreeEvent::MenuActivated>()) {
    menu_activate(menu->command);
  } else if (const auto* toolbar = event.get_if<TreeEvent::ToolbarActivated>()) {
    toolbar_activate(toolbar->item, toolbar->action);
  } else if (const auto* lifecycle = event.get_if<TreeEvent::Lifecycle>()) {
    dispatch_lifecycle(lifecycle->phase);
  } else {
    return false;
  }
  return true;
}

void sync_navigation() { sync_nav_state(); }

}  // namespace qor_core::services_seam
