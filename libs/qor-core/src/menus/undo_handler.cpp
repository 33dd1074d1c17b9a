// The installed undo history: the target of Undo and Redo, and the Edit menu's undo state.
#include "qor_core/undo_handler.hpp"

#include <optional>
#include <utility>

#include "menus/command_state.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_core {

void install_undo_handler(UndoSource source) {
  if (source.take_pending_edit_closer) {
    (*source.take_pending_edit_closer)(qor::share_fn<void()>([] { close_pending_edits(); }));
  }
  set_undo_redo_handler(qor::share_fn<void(bool)>(
      [undo = std::move(source.undo), redo = std::move(source.redo)](bool forward) {
        const auto& step = forward ? redo : undo;
        if (step) (*step)();
      }));
  // The Undo and Redo keys of a window without those menu items go by it (undo_key_command).
  qor::SharedFn<bool(bool)> previous_availability = std::exchange(
      command_registry().borrow_mut()->undo_redo_available,
      qor::share_fn<bool(bool)>([can_undo = source.can_undo, can_redo = source.can_redo](
                                    bool forward) {
        return (forward ? can_redo : can_undo).get_untracked();
      }));

  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
  std::optional<qor_reactive::OwnerKey> previous =
      std::exchange(command_registry().borrow_mut()->undo_state_owner, owner);
  if (previous) qor_reactive::dispose_owner(*previous);

  qor_reactive::with_owner(owner, [&] {
    qor_reactive::Effect::sync(
        [can_undo = source.can_undo, can_redo = source.can_redo, undo_label = source.undo_label,
         redo_label = source.redo_label] {
          return UndoMenuState{undo_label.get(), redo_label.get(), can_undo.get(), can_redo.get()};
        },
        [](const UndoMenuState& state) {
          // Before the tree exists (a history handed over at start-up) there is no menu to tell.
          const bool told =
              try_with_tree([&](Tree& tree) { TreeMenus(tree).set_undo_state(state); }).has_value();
          if (told) show_undo_state(state);
        });
  });
}

}  // namespace qor_core
