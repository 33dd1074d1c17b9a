#pragma once
// The toolbar model: window scopes, the declarations pieces make for a window's bar, the item
// handlers, item state pushed from application code and the road from a used native item to its
// handler. The merge and hand-over to the backend is toolbar_rebuild.hpp. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_items.hpp"
#include "qor_core/toolbar_records.hpp"

namespace qor_core {

// Window scopes: pieces that build content for a window or page push one around the build.
void push_window_scope(NodeId node, NodeId window, ScopeHandle handle, ToolbarPane pane);
// Pops the innermost scope; nothing on an empty stack.
void pop_window_scope();
// (1, innermost scope's node) inside a scope, else (0, main_window_id()).
BarKey current_window_id();
NodeId current_toolbar_window();
ScopeHandle current_window_handle();
ToolbarPane current_window_pane();
// The window the registry named main, else the tree's root.
NodeId main_window_id();
void set_main_window_id(NodeId window);

// Declarations; each change asks for a rebuild (one per batch).
std::uint64_t set_window_toolbar(BarKey key, std::vector<ItemSpec> items, ScopeHandle handle = {});
void replace_toolbar_items(std::uint64_t number, std::vector<ItemSpec> items);
void relabel_toolbar_items(
    std::uint64_t number,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& labels);
void remove_toolbar_declaration(std::uint64_t number);
// Rebuilds now, or at the end of the running batch or drain round.
void request_toolbar_rebuild();

// Handlers.
CommandId register_toolbar_handler(ToolbarHandler handler);
std::optional<ToolbarHandler> toolbar_handler(CommandId id);
// The handler id a stable id stands for; the id itself when it stands for none.
CommandId resolve_toolbar_command(CommandId id);

// A used native item: its live state goes into the model, then its handler runs in a batch.
void toolbar_activate(CommandId id, const ToolbarEvent& event);
// Automation's variant: a scripted text is shown in the native entry first.
void script_toolbar_activate(CommandId id, const ToolbarEvent& event);
// Pushes a state change from application code into the declarations, the bar and the backend.
void set_toolbar_item_state(BarKey key, const ItemPatch& patch);
// Focuses the active window's "qor::search" item; false when its bar has none.
bool focus_toolbar_search();
// Focuses the active window's "qor::search" item now, or once a rebuild gives its bar one: a pane
// just brought forward puts its items in the bar as the window follows it.
void focus_toolbar_search_when_built();
// The items of every built bar, bars in order.
std::vector<ItemSpec> toolbar_items();

// Window teardown, in this order: the declarations' items (for the handler sweep), the bar,
// what the backend showed, the stable ids.
std::vector<ItemSpec> take_window_declarations(NodeId window);
void forget_built_bar(NodeId window);
void forget_sent_items(NodeId window);
void forget_stable_ids(NodeId window);
// Drops the handlers of removed items that no remaining declaration uses.
void sweep_toolbar_handlers(const std::vector<ItemSpec>& removed);

}  // namespace qor_core
