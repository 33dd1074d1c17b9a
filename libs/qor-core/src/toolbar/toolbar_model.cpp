// Window scopes, toolbar declarations, item handlers and the handler sweep.
#include "qor_core/toolbar_model.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/toolbar_rebuild.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/batch.hpp"
#include "toolbar/toolbar_state.hpp"

namespace qor_core {
namespace {

thread_local constinit qor::ThreadSlot<qor::BorrowCell<ToolbarModel>> toolbar_slot{"toolbars"};

// The exclusive borrow lasts while f runs, so f must not call a function that borrows the model
// again, which includes most of those below. The plain auto return type hands results back by
// value, so they remain usable after the borrow.
template <class F>
auto with_toolbars(F&& f) {
  auto toolbars = toolbar_model().borrow_mut();
  return f(*toolbars);
}

bool handler_is_menu_command(const ItemSpec& item) {
  return std::holds_alternative<item::Button>(item.kind) ||
         std::holds_alternative<item::Menu>(item.kind);
}

}  // namespace

qor::BorrowCell<ToolbarModel>& toolbar_model() { return record_beside_tree(toolbar_slot); }
// The rebuild's flag clearing goes through this pointer and tests it for null, as other callers
// must.
qor::BorrowCell<ToolbarModel>* peek_toolbar_model() noexcept { return toolbar_slot.peek(); }

// Scopes form a stack: the current_* functions answer from the one pushed last, so each push needs
// its matching pop_window_scope.
void push_window_scope(NodeId node, NodeId window, ScopeHandle handle, ToolbarPane pane) {
  with_toolbars([&](ToolbarModel& model) {
    model.window_scopes.push_back(WindowScope{node, window, std::move(handle), pane});
  });
}

void pop_window_scope() {
  // Declared outside the borrow so that the handle is released after it ends; whatever that
  // release runs can then reach the model. An empty stack leaves it null.
  ScopeHandle released;
  with_toolbars([&](ToolbarModel& model) {
    if (model.window_scopes.empty()) return;
    released = std::move(model.window_scopes.back().handle);
    model.window_scopes.pop_back();
  });
}

// Falls back to the tree's root until set_main_window_id has been called. The tree is entered
// after the model's borrow has ended.
NodeId main_window_id() {
  std::optional<NodeId> main = with_toolbars([](ToolbarModel& model) { return model.main_window; });
  if (main) return *main;
  return with_tree([](Tree& tree) { return TreeStructure(tree).root(); });
}

void set_main_window_id(NodeId window) {
  with_toolbars([&](ToolbarModel& model) { model.main_window = window; });
}

BarKey current_window_id() {
  std::optional<NodeId> scope = with_toolbars([](ToolbarModel& model) -> std::optional<NodeId> {
    if (model.window_scopes.empty()) return std::nullopt;
    return model.window_scopes.back().node;
  });
  // A key made from a scope's node starts with 1, one for the main window with 0.
  if (scope) return BarKey{1, *scope};
  return BarKey{0, main_window_id()};
}

NodeId current_toolbar_window() {
  std::optional<NodeId> window = with_toolbars([](ToolbarModel& model) -> std::optional<NodeId> {
    if (model.window_scopes.empty()) return std::nullopt;
    // This is the window the scope belongs to, while current_window_id uses the scope's own node;
    // the two may differ.
    return model.window_scopes.back().window;
  });
  return window ? *window : main_window_id();
}

ScopeHandle current_window_handle() {
  return with_toolbars([](ToolbarModel& model) -> ScopeHandle {
    // Without a scope the handle is null, and a declaration stored with a null handle is not asked
    // for a predicate, so it always takes part in the merge.
    return model.window_scopes.empty() ? nullptr : model.window_scopes.back().handle;
  });
}

ToolbarPane current_window_pane() {
  return with_toolbars([](ToolbarModel& model) {
    return model.window_scopes.empty() ? ToolbarPane::Window : model.window_scopes.back().pane;
  });
}

std::uint64_t set_window_toolbar(BarKey key, std::vector<ItemSpec> items, ScopeHandle handle) {
  // Read before the borrow below, because the call borrows the model itself.
  const NodeId window = current_toolbar_window();
  const std::uint64_t number = with_toolbars([&](ToolbarModel& model) {
    // Numbers grow with each declaration and the merge visits them in ascending order, so when two
    // declarations use the same item id the earlier one wins. The caller needs the number to
    // replace, relabel or remove the items.
    const std::uint64_t n = model.declaration_counter++;
    model.declarations.emplace(
        n, ToolbarDeclaration{std::move(items), window, n, std::move(handle), key});
    return n;
  });
  request_toolbar_rebuild();
  return number;
}

void replace_toolbar_items(std::uint64_t number, std::vector<ItemSpec> items) {
  bool found = false;
  with_toolbars([&](ToolbarModel& model) {
    auto declaration = model.declarations.find(number);
    if (declaration == model.declarations.end()) return;
    found = true;
    std::swap(declaration->second.items, items);  // `items` now holds the old ones
  });
  if (!found) return;
  // This has to follow the swap: the sweep treats commands in the current declarations as live, so
  // handlers that the new items reuse survive and those found only in the old items go.
  sweep_toolbar_handlers(items);
  request_toolbar_rebuild();
}

void relabel_toolbar_items(
    std::uint64_t number,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& labels) {
  std::optional<std::vector<ItemSpec>> items =
      with_toolbars([&](ToolbarModel& model) -> std::optional<std::vector<ItemSpec>> {
        auto declaration = model.declarations.find(number);
        if (declaration == model.declarations.end()) return std::nullopt;
        return declaration->second.items;
      });
  if (!items) return;
  // Labels are matched by position, and extras on either side are ignored: three items with two
  // labels change the first two. The commands stay the same, so the sweep in replace_toolbar_items
  // releases no handler.
  const std::size_t count = std::min(items->size(), labels.size());
  for (std::size_t i = 0; i < count; ++i) {
    (*items)[i].label = labels[i].first;
    (*items)[i].tooltip = labels[i].second;
  }
  replace_toolbar_items(number, std::move(*items));
}

void remove_toolbar_declaration(std::uint64_t number) {
  std::optional<ToolbarDeclaration> removed;
  with_toolbars([&](ToolbarModel& model) {
    auto declaration = model.declarations.find(number);
    if (declaration == model.declarations.end()) return;
    // The declaration is moved out whole, so its handle and items are released outside the borrow.
    removed = std::move(declaration->second);
    model.declarations.erase(declaration);
  });
  if (!removed) return;
  removed->scope_handle.reset();
  // The declaration is already erased here; otherwise its own items would count as live and their
  // handlers would stay.
  sweep_toolbar_handlers(removed->items);
  request_toolbar_rebuild();
}

// The dirty flag merges requests: the first one arranges a rebuild and later ones return early
// until rebuild_toolbars clears the flag at the start of a pass. When the deferral call returns
// true, the rebuild runs at once.
void request_toolbar_rebuild() {
  const bool already =
      with_toolbars([](ToolbarModel& model) { return std::exchange(model.dirty, true); });
  if (already) return;
  if (qor_reactive::defer_to_turn_end([] { rebuild_toolbars(); })) rebuild_toolbars();
}

CommandId register_toolbar_handler(ToolbarHandler handler) {
  const CommandId id = next_command_id();
  // Receives whatever the slot held before, so that it is destroyed after the borrow ends.
  ToolbarHandler previous;
  with_toolbars([&](ToolbarModel& model) {
    previous = std::exchange(model.handlers[id], std::move(handler));
  });
  return id;
}

std::optional<ToolbarHandler> toolbar_handler(CommandId id) {
  return with_toolbars([&](ToolbarModel& model) -> std::optional<ToolbarHandler> {
    auto found = model.handlers.find(id);
    // An entry holding an empty handler counts as missing, so a caller can invoke the result
    // without a further test.
    if (found == model.handlers.end() || !found->second) return std::nullopt;
    return found->second;
  });
}

// Built bars carry stable ids, which the merge points at the handler ids of the current
// declarations. An id without an alias comes back unchanged, so a plain handler id also works.
CommandId resolve_toolbar_command(CommandId id) {
  return with_toolbars([&](ToolbarModel& model) {
    auto found = model.command_aliases.find(id);
    return found == model.command_aliases.end() ? id : found->second;
  });
}

// The removed items must have left the declarations before this call. If they carry commands 0, 7
// and 8 and a remaining declaration still uses 8, only the handler of 7 is released: 0 stands for
// no command, and 8 is live.
void sweep_toolbar_handlers(const std::vector<ItemSpec>& removed) {
  // Keeps the handlers alive until the function returns, so their destructors run with no borrow
  // held.
  std::vector<ToolbarHandler> released;
  std::vector<CommandId> menu_ids;
  with_toolbars([&](ToolbarModel& model) {
    std::unordered_set<CommandId> live;
    for (const auto& [number, declaration] : model.declarations) {
      for (const ItemSpec& item : declaration.items) live.insert(item.command);
    }
    for (const ItemSpec& item : removed) {
      if (item.command == 0 || live.contains(item.command)) continue;
      if (auto found = model.handlers.find(item.command); found != model.handlers.end()) {
        released.push_back(std::move(found->second));
        model.handlers.erase(found);
      }
      if (handler_is_menu_command(item)) menu_ids.push_back(item.command);
    }
  });
  // The menu handlers are removed after the borrow too, from the ids collected above.
  if (!menu_ids.empty()) remove_menu_handlers(menu_ids);
}

// Copies the bars as last built, one after another. Their commands are stable ids, so
// resolve_toolbar_command is needed to reach a handler.
std::vector<ItemSpec> toolbar_items() {
  return with_toolbars([](ToolbarModel& model) {
    std::vector<ItemSpec> items;
    for (const BuiltBar& bar : model.built_bars) {
      items.insert(items.end(), bar.items.begin(), bar.items.end());
    }
    return items;
  });
}

// Takes the window's declarations out without sweeping handlers or asking for a rebuild. The
// caller gets the items and so has what sweep_toolbar_handlers needs.
std::vector<ItemSpec> take_window_declarations(NodeId window) {
  std::vector<ItemSpec> items;
  // The scope handles are gathered here so that they are released on return, after the borrow.
  std::vector<ScopeHandle> handles;
  with_toolbars([&](ToolbarModel& model) {
    for (auto it = model.declarations.begin(); it != model.declarations.end();) {
      if (it->second.window != window) {
        ++it;
        continue;
      }
      std::move(it->second.items.begin(), it->second.items.end(), std::back_inserter(items));
      handles.push_back(std::move(it->second.scope_handle));
      it = model.declarations.erase(it);
    }
  });
  return items;
}

void forget_built_bar(NodeId window) {
  with_toolbars([&](ToolbarModel& model) {
    std::erase_if(model.built_bars, [&](const BuiltBar& bar) { return bar.key.node == window; });
  });
}

// With no sent list, the next pass for this window compares against an empty bar and inserts each
// item anew.
void forget_sent_items(NodeId window) {
  with_toolbars([&](ToolbarModel& model) {
    std::erase_if(model.sent_items, [&](const auto& entry) { return entry.first == window; });
  });
}

void forget_stable_ids(NodeId window) {
  with_toolbars([&](ToolbarModel& model) {
    for (auto it = model.stable_ids.begin(); it != model.stable_ids.end();) {
      if (it->first.first != window.bits()) {
        ++it;
        continue;
      }
      // The alias goes first, while the entry holding its id still exists. An item that later
      // returns under the same key gets a new stable id.
      model.command_aliases.erase(it->second);
      it = model.stable_ids.erase(it);
    }
  });
}

}  // namespace qor_core
