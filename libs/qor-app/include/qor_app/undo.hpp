#pragma once
// Handing the application's undo history to the core: the Edit menu's Undo and Redo, the
// keyboard's undo and redo requests on the main window and automation all reach it through the
// core's undo/redo handler. Main thread.

#include <memory>

#include "qor_model/undo_history.hpp"

namespace qor_app {

// Makes `history` the application's undo/redo handler, and keeps the Edit menu's undo state in
// step with it, replacing any earlier one. Typing still open in a text input when another edit
// comes is ended first, as a step of its own. The core holds the history until another replaces it.
void install_undo_history(const std::shared_ptr<qor_model::UndoHistory>& history);

}  // namespace qor_app
