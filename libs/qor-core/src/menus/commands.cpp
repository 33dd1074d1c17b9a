// The command-id counter, menu handlers and their activation, named commands and the standard
// edit, undo and redo commands.
#include "qor_core/commands.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "menus/command_state.hpp"
#include "qor/log.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_state.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kMenuTarget = "qor_core::menu";

thread_local constinit qor::ThreadSlot<qor::BorrowCell<CommandRegistry>> command_slot{"commands"};

// Inputs with typing not yet committed, by the id their registration answered.
struct PendingEditClosers {
  // This counter is apart from the registry's command counter, so a closer's id and a menu
  // command's id can be the same number and must not be used for one another.
  CommandId next = 1;
  std::vector<std::pair<CommandId, qor::SharedFn<void()>>> closers;
};
thread_local constinit qor::ThreadSlot<qor::BorrowCell<PendingEditClosers>> pending_edit_slot{
    "pending edit closers"};

// The borrow is held until `f` returns, so `f` must not call anything that borrows the registry
// again, such as next_command_id. Callers copy or move out what they need and go on with it
// afterwards.
template <class F>
auto with_commands(F&& f) {
  auto commands = command_registry().borrow_mut();
  return f(*commands);
}

// Runs `call` on a copy of the handler inside a batch; false when there is none.
template <class H, class Call>
bool run_in_batch(const H& handler, Call&& call) {
  if (!handler) return false;
  qor_reactive::batch([&] { call(*handler); });
  return true;
}

}  // namespace

qor::BorrowCell<CommandRegistry>& command_registry() { return record_beside_tree(command_slot); }

// Hands out the counter's value and moves it on. When id + 1 comes to 0 the counter goes on from
// 1, since menu items use 0 for having no command.
CommandId next_command_id() {
  return with_commands([](CommandRegistry& commands) {
    const CommandId id = commands.next_command;
    commands.next_command = id + 1 == 0 ? 1 : id + 1;
    return id;
  });
}

CommandId register_menu_handler(MenuHandler handler) {
  const CommandId id = next_command_id();
  MenuHandler previous;
  with_commands([&](CommandRegistry& commands) {
    MenuHandler& slot = commands.handlers[id];
    // Destroying a handler destroys what it captured, and that code may come back to the registry,
    // so an entry replaced under this id is only moved out here.
    previous = std::exchange(slot, std::move(handler));
  });
  return id;  // `previous` is released outside the borrow
}

// Ties the handler to the current reactive owner, whose cleanup removes it. Without a living owner
// nothing is registered and the answer is 0, as no cleanup would take the handler out again.
CommandId register_scoped_menu_handler(MenuHandler handler) {
  if (!qor_reactive::owner_alive(qor_reactive::current_owner())) return 0;
  const CommandId id = register_menu_handler(std::move(handler));
  qor_reactive::on_cleanup([id] {
    // The cleanup can run when the thread's slot holds no registry, and then there is nothing to
    // remove from.
    if (command_slot.peek() != nullptr) remove_menu_handler(id);
  });
  return id;
}

// Answers a copy, so the caller can run it after the borrow has ended and the handler may itself
// register or remove commands. An id can also be registered with an empty handler, which
// menu_activate checks for separately.
std::optional<MenuHandler> menu_handler(CommandId id) {
  return with_commands([&](CommandRegistry& commands) -> std::optional<MenuHandler> {
    auto found = commands.handlers.find(id);
    if (found == commands.handlers.end()) return std::nullopt;
    return found->second;
  });
}

void remove_menu_handler(CommandId id) { remove_menu_handlers({id}); }

void remove_menu_handlers(const std::vector<CommandId>& ids) {
  // Declared outside the borrow, so the handlers taken out are destroyed after it ends. Unknown
  // and repeated ids are skipped: {5, 5} removes one handler.
  std::vector<MenuHandler> removed;
  with_commands([&](CommandRegistry& commands) {
    for (CommandId id : ids) {
      auto found = commands.handlers.find(id);
      if (found == commands.handlers.end()) continue;
      removed.push_back(std::move(found->second));
      commands.handlers.erase(found);
    }
  });
}

void menu_activate(CommandId command) {
  const CommandId id = resolve_toolbar_command(command);
  // The copy taken here is what runs below, even if a pending edit's closer removes or replaces
  // the registration in between.
  std::optional<MenuHandler> handler = menu_handler(id);
  if (!handler || !*handler) {
    qor::log(qor::Level::Warn, kMenuTarget,
             "menu action {} has no handler — the build that registered it was disposed and "
             "whatever is still wired to it (an app menu, a context menu, a nav-bar action) was "
             "not updated. The native side needs the NEW id.",
             id);
    return;
  }
  // Comes after the check, so a command without a handler leaves the open edits as they are.
  end_pending_edits_as_step();
  run_in_batch(*handler, [](const auto& run) { run(); });
}

CommandId named_command_id(std::string_view name) {
  std::optional<CommandId> known = with_commands([&](CommandRegistry& commands) {
    auto found = std::find_if(commands.named.begin(), commands.named.end(),
                              [&](const auto& entry) { return entry.first == name; });
    return found == commands.named.end() ? std::nullopt : std::optional<CommandId>(found->second);
  });
  if (known) return *known;
  // Registered outside the borrow, as register_menu_handler takes its own. The closure keeps its
  // own string because `name` is a view that may not outlive this call.
  const CommandId id = register_menu_handler(
      qor::share_fn<void()>([url = std::string(name)] { queue_open_url(url); }));
  with_commands([&](CommandRegistry& commands) { commands.named.emplace_back(name, id); });
  return id;
}

void set_standard_command_handler(qor::SharedFn<void(std::uint8_t)> handler) {
  qor::SharedFn<void(std::uint8_t)> previous;
  with_commands([&](CommandRegistry& commands) {
    previous = std::exchange(commands.standard_handler, std::move(handler));
  });
}

void set_undo_redo_handler(qor::SharedFn<void(bool)> handler) {
  qor::SharedFn<void(bool)> previous;
  with_commands([&](CommandRegistry& commands) {
    previous = std::exchange(commands.undo_redo_handler, std::move(handler));
  });
}

bool invoke_standard_command(std::uint8_t command) {
  auto handler = with_commands([](CommandRegistry& commands) { return commands.standard_handler; });
  return run_in_batch(handler, [&](const auto& run) { run(command); });
}

// Reached through menu_activate, the closers have been called once already, so a closer that stays
// registered must bear a second call with nothing left to close.
bool invoke_undo_redo(bool redo) {
  auto handler =
      with_commands([](CommandRegistry& commands) { return commands.undo_redo_handler; });
  // Apart from the step itself: the closed edit is a step of its own.
  if (handler) close_pending_edits();
  return run_in_batch(handler, [&](const auto& run) { run(redo); });
}

// Answers a command only when a handler is set, the installed bar does not carry the item itself,
// and there is a step to take. Without an availability function a step is assumed to exist.
std::optional<CommandId> undo_key_command(bool redo) {
  const auto [handled, available, carried] = with_commands([&](CommandRegistry& commands) {
    const CommandId item = redo ? commands.standard.redo : commands.standard.undo;
    const bool in_menus =
        item != 0 && std::find(commands.installed_ids.begin(), commands.installed_ids.end(),
                               item) != commands.installed_ids.end();
    return std::tuple(static_cast<bool>(commands.undo_redo_handler), commands.undo_redo_available,
                      in_menus);
  });
  // Read outside the registry: the history's signal is read.
  if (!handled || carried || (available && !(*available)(redo))) return std::nullopt;
  return undo_redo_command_id(redo);
}

CommandId add_pending_edit_closer(qor::SharedFn<void()> closer) {
  auto state = pending_edit_slot.get().borrow_mut();
  const CommandId id = state->next++;
  state->closers.emplace_back(id, std::move(closer));
  return id;
}

void remove_pending_edit_closer(CommandId id) {
  auto state = pending_edit_slot.get().borrow_mut();
  std::erase_if(state->closers, [id](const auto& entry) { return entry.first == id; });
}

void end_pending_edits_as_step() {
  // A batch of its own whose end ends the reactive turn, where the undo history closes its step:
  // the closed typing is not grouped with what the caller changes next. Inside another batch or a
  // drain the edits are closed all the same and end with that turn.
  qor_reactive::batch([] {
    close_pending_edits();
    (void)qor_reactive::defer_to_turn_end([] {});
  });
}

void close_pending_edits() {
  // A copy: a closer may register or remove closers while it runs.
  std::vector<std::pair<CommandId, qor::SharedFn<void()>>> closers =
      pending_edit_slot.get().borrow()->closers;
  // Going over the copy means that a closer removed by an earlier one in this pass still runs, and
  // one added during the pass does not.
  for (const auto& entry : closers) {
    if (entry.second) (*entry.second)();
  }
}

// Commands 0 to 3 index the cached edit ids; anything higher answers 0. The first request
// registers the handler and later ones get the same id, so menus built at different times share
// it.
CommandId standard_command_id(std::uint8_t command) {
  if (command >= 4) return 0;
  CommandId cached =
      with_commands([&](CommandRegistry& commands) { return commands.standard.edit[command]; });
  if (cached != 0) return cached;
  cached =
      register_menu_handler(qor::share_fn<void()>([command] { invoke_standard_command(command); }));
  // The cached id has to keep its handler for good, which is why install_menus spares it when a
  // new bar no longer holds it.
  with_commands([&](CommandRegistry& commands) { commands.standard.edit[command] = cached; });
  return cached;
}

// Caches one id for each direction. show_undo_items finds the items to relabel by these ids, so a
// menu's Undo item must carry this command to follow the history.
CommandId undo_redo_command_id(bool redo) {
  CommandId cached = with_commands([&](CommandRegistry& commands) {
    return redo ? commands.standard.redo : commands.standard.undo;
  });
  if (cached != 0) return cached;
  cached = register_menu_handler(qor::share_fn<void()>([redo] { invoke_undo_redo(redo); }));
  with_commands([&](CommandRegistry& commands) {
    (redo ? commands.standard.redo : commands.standard.undo) = cached;
  });
  return cached;
}

}  // namespace qor_core
