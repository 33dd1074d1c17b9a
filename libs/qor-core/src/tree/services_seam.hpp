#pragma once
// What the tree's road and its flush hand to the core services above them. Declared here, where
// they are called, and defined by the services (services/services_seam.cpp), so nothing below
// the services includes one of them.

#include "qor_core/tree_event.hpp"

namespace qor_core::services_seam {

// A tree was installed: whatever the services kept of the previous one goes.
void tree_installed();

// Hands the flush's internal work (presentation answers, menu and toolbar activations,
// lifecycle phases) to its service; false when `event` is none of these.
bool handle_internal_work(const TreeEvent& event);

// Brings the navigation state up to date; the flush calls it at both ends of every round.
void sync_navigation();

}  // namespace qor_core::services_seam
