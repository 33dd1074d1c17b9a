// The application's undo history as the core's undo/redo handler.
#include "qor_app/undo.hpp"

#include "qor/function.hpp"
#include "qor_core/commands.hpp"

namespace qor_app {

void install_undo_history(const std::shared_ptr<qor_model::UndoHistory>& history) {
  std::weak_ptr<qor_model::UndoHistory> weak = history;
  qor_core::set_undo_redo_handler(qor::share_fn<void(bool)>([weak](bool redo) {
    const std::shared_ptr<qor_model::UndoHistory> alive = weak.lock();
    if (!alive) return;
    if (redo) {
      (void)alive->redo();
    } else {
      (void)alive->undo();
    }
  }));
}

}  // namespace qor_app
