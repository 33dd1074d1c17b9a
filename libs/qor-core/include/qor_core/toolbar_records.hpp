#pragma once
// The thread's toolbar model: window scopes, the declarations of each window's items, the bars
// the last rebuild produced, what the backend shows, stable command ids and the rebuild flags.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_items.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// Whose bar a declaration belongs to: (1, scope node) inside a window scope, (0, window) outside.
struct BarKey {
  std::uint32_t scoped = 0;
  NodeId node;
  friend bool operator==(const BarKey&, const BarKey&) = default;
};

// The visibility predicate of the piece that opened a window scope (for example a page guard
// answering whether its page is the selected one), kept alive by the declarations made in it.
// Declaring pieces call it tracked, so the bars are rebuilt whenever what it reads changes.
using ScopeHandle = qor::SharedFn<bool()>;

struct WindowScope {
  NodeId node;
  NodeId window;
  ScopeHandle handle;
  ToolbarPane pane = ToolbarPane::Window;
};

struct ToolbarDeclaration {
  std::vector<ItemSpec> items;
  NodeId window;
  std::uint64_t number = 0;
  ScopeHandle scope_handle;
  BarKey key;
};

struct BuiltBar {
  BarKey key;  // scoped 0, node the window
  std::vector<ItemSpec> items;
};

// What a used toolbar item reports: Text 0, Submit 1, Toggled 2, Value 3.
using ToolbarEvent = ToolbarAction;
using ToolbarHandler = qor::SharedFn<void(const ToolbarEvent&)>;

struct ToolbarModel {
  std::vector<BuiltBar> built_bars;        // creation order
  std::vector<WindowScope> window_scopes;  // innermost last
  std::unordered_map<CommandId, ToolbarHandler> handlers;
  std::map<std::uint64_t, ToolbarDeclaration> declarations;
  std::map<std::pair<std::uint64_t, std::string>, CommandId> stable_ids;  // (window bits, key)
  std::unordered_map<CommandId, CommandId> command_aliases;  // stable id → handler id
  std::vector<std::pair<NodeId, std::vector<ItemSpec>>> sent_items;
  std::uint64_t declaration_counter = 1;
  std::optional<NodeId> main_window;
  // The window whose search item takes the focus once a rebuild gives its bar one.
  std::optional<NodeId> search_focus_pending;
  bool dirty = false;
  bool rebuilding = false;
  bool again = false;
};

}  // namespace qor_core
