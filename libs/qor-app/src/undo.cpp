// The application's undo history as the core's undo/redo handler and Edit-menu state.
#include "qor_app/undo.hpp"

#include "qor_core/commands.hpp"
#include "qor_core/undo_handler.hpp"

namespace qor_app {

void install_undo_history(const std::shared_ptr<qor_model::UndoHistory>& history) {
  // Typing still open when another edit comes is ended as its own step first.
  history->set_pending_edit_closer(qor::share_fn<void()>([] { qor_core::close_pending_edits(); }));
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
}

}  // namespace qor_app
