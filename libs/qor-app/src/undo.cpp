// The application's undo history as the core's undo/redo handler and Edit-menu state.
#include "qor_app/undo.hpp"

#include "qor_core/undo_handler.hpp"

namespace qor_app {

void install_undo_history(const std::shared_ptr<qor_model::UndoHistory>& history) {
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
}

}  // namespace qor_app
