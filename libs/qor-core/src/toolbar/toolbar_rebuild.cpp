// Rebuilding every window's bar from its declarations: merge, stable command ids, and sending
// the backend the difference from what it shows.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "qor/log.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/toolbar_rebuild.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_reactive/scope.hpp"
#include "toolbar/toolbar_state.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kToolbarLog = "qor_core::toolbar";

// Gives an item or menu entry keyed `key` the stable id of (window, key) and points the stable
// id at the handler id it carried.
class StableIds {
 public:
  StableIds(ToolbarModel& model, NodeId window) : model_(model), window_(window) {}

  void assign(ItemSpec& item) {
    if (item.command != 0) item.command = stable(item.id, item.command);
    if (auto* menu = std::get_if<item::Menu>(&item.kind)) assign_entries(item.id, menu->entries);
  }

  // Drops the aliases of the window's stable ids no item uses now; the ids themselves stay, so
  // an item that comes back gets its old id.
  void forget_unused() {
    for (const auto& [key, id] : model_.stable_ids) {
      if (key.first == window_.bits() && !live_.contains(id)) model_.command_aliases.erase(id);
    }
  }

 private:
  CommandId stable(const std::string& key, CommandId handler) {
    auto [entry, added] = model_.stable_ids.try_emplace({window_.bits(), key}, 0);
    if (added) entry->second = next_command_id();
    model_.command_aliases[entry->second] = handler;
    live_.insert(entry->second);
    return entry->second;
  }

  void assign_entries(const std::string& parent, std::vector<MenuItem>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string key = parent + "/" + std::to_string(i);
      if (auto* action = std::get_if<menu::Action>(&entries[i].entry)) {
        if (action->command != 0) action->command = stable(key, action->command);
      } else if (auto* submenu = std::get_if<menu::Submenu>(&entries[i].entry)) {
        assign_entries(key, submenu->entries);
      }
    }
  }

  ToolbarModel& model_;
  NodeId window_;
  std::unordered_set<CommandId> live_;
};

struct MergedBar {
  std::vector<ItemSpec> items;
  std::vector<ItemSpec> old_items;
  std::vector<std::string> duplicates;
};

// The declarations of `window` whose scope's predicate answers false now: their items stay out
// of the bar until it answers true again. The predicates are asked with no borrow held, and
// untracked: the declaring pieces follow what they read and ask for the rebuild.
std::unordered_set<std::uint64_t> hidden_declarations(NodeId window) {
  std::vector<std::pair<std::uint64_t, ScopeHandle>> scoped;
  {
    const auto model = toolbar_model().borrow();
    for (const auto& [number, declaration] : model->declarations) {
      if (declaration.window == window && declaration.scope_handle) {
        scoped.emplace_back(number, declaration.scope_handle);
      }
    }
  }
  std::unordered_set<std::uint64_t> hidden;
  for (const auto& entry : scoped) {
    const auto& condition = entry.second;
    if (!qor_reactive::untracked([&] { return (*condition)(); })) hidden.insert(entry.first);
  }
  return hidden;
}

MergedBar merge_window(ToolbarModel& model, NodeId window,
                       const std::unordered_set<std::uint64_t>& hidden) {
  MergedBar bar;
  std::unordered_set<std::string> seen;
  for (const auto& [number, declaration] : model.declarations) {  // ascending numbers
    if (declaration.window != window || hidden.contains(number)) continue;
    for (const ItemSpec& item : declaration.items) {
      if (!seen.insert(item.id).second) {
        bar.duplicates.push_back(item.id);
        continue;
      }
      bar.items.push_back(item);
    }
  }
  StableIds stable(model, window);
  for (ItemSpec& item : bar.items) stable.assign(item);
  stable.forget_unused();

  auto built = std::find_if(model.built_bars.begin(), model.built_bars.end(),
                            [&](const BuiltBar& b) { return b.key.node == window; });
  if (built == model.built_bars.end()) {
    model.built_bars.push_back(BuiltBar{BarKey{0, window}, bar.items});
  } else {
    built->items = bar.items;
  }
  auto sent = std::find_if(model.sent_items.begin(), model.sent_items.end(),
                           [&](const auto& entry) { return entry.first == window; });
  if (sent != model.sent_items.end()) bar.old_items = sent->second;
  return bar;
}

void store_sent(NodeId window, std::vector<ItemSpec> items) {
  auto model = toolbar_model().borrow_mut();
  auto sent = std::find_if(model->sent_items.begin(), model->sent_items.end(),
                           [&](const auto& entry) { return entry.first == window; });
  if (sent == model->sent_items.end()) {
    model->sent_items.emplace_back(window, std::move(items));
  } else {
    std::swap(sent->second, items);  // the previous list is released after the borrow
  }
}

void window_pass(NodeId window) {
  const std::unordered_set<std::uint64_t> hidden = hidden_declarations(window);
  MergedBar bar = merge_window(*toolbar_model().borrow_mut(), window, hidden);
  if (qor::log_enabled(qor::Level::Warn)) {
    for (const std::string& id : bar.duplicates) {
      qor::log(qor::Level::Warn, kToolbarLog,
               "toolbar item id {} appears twice in one window's bar; only the first is shown "
               "(docs/toolbars.md: ids are unique within a bar)",
               id);
    }
  }
  ToolbarDiff diff = diff_toolbar(bar.old_items, bar.items);
  if (!diff.operations.empty()) {
    const bool applied = with_tree([&](Tree& tree) {
      return TreeMenus(tree).set_header_items(window, std::move(diff.operations));
    });
    if (!applied) return;  // the backend still shows the old bar; the next pass tries again
  } else if (diff.patches.empty()) {
    return;
  }
  for (const ItemPatch& patch : diff.patches) {
    with_tree([&](Tree& tree) { TreeMenus(tree).patch_toolbar_item(window, patch); });
  }
  store_sent(window, std::move(bar.items));
}

std::vector<NodeId> windows_to_visit(const ToolbarModel& model) {
  std::vector<NodeId> windows;
  for (const auto& [number, declaration] : model.declarations)
    windows.push_back(declaration.window);
  for (const BuiltBar& bar : model.built_bars) windows.push_back(bar.key.node);
  std::sort(windows.begin(), windows.end(), [](NodeId a, NodeId b) { return a.bits() < b.bits(); });
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

}  // namespace

void rebuild_toolbars() {
  {
    auto model = toolbar_model().borrow_mut();
    if (model->rebuilding) {
      model->again = true;
      return;
    }
    model->rebuilding = true;
  }
  struct ClearFlags {
    ~ClearFlags() {
      if (qor::BorrowCell<ToolbarModel>* record = peek_toolbar_model()) {
        auto model = record->borrow_mut();
        model->rebuilding = false;
        model->again = false;
      }
    }
  } clear_flags;
  for (;;) {
    std::vector<NodeId> windows;
    {
      auto model = toolbar_model().borrow_mut();
      model->again = false;
      model->dirty = false;
      windows = windows_to_visit(*model);
    }
    for (NodeId window : windows) window_pass(window);
    if (!toolbar_model().borrow()->again) break;
  }
  focus_pending_toolbar_search();
}

}  // namespace qor_core
