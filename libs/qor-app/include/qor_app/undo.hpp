#pragma once
// Handing the application's undo history to the core: the Edit menu's Undo and Redo, the
// keyboard's undo and redo requests on the main window and automation all reach it through the
// core's undo/redo handler. Main thread.

#include <memory>

#include "qor_model/undo_history.hpp"

namespace qor_app {

// Makes `history` the application's undo/redo handler (redo for true, undo for false), replacing
// any earlier one. The handler holds the history weakly: once the application drops it, undo and
// redo requests do nothing.
void install_undo_history(const std::shared_ptr<qor_model::UndoHistory>& history);

}  // namespace qor_app
