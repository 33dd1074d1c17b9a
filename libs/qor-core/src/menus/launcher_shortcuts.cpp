/*
 * Keeps the launcher's shortcuts and further entries in the thread's command registry and sends
 * them to the platform as one list. Declared shortcuts become actions with commands from
 * named_command_id, so activating one queues its target as a URL. Declaring shortcuts or setting
 * entries only stores them; publish_launcher_shortcuts has to be called afterwards to send them.
 */
#include "qor_core/launcher_shortcuts.hpp"

#include <string>
#include <utility>

#include "menus/command_state.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_platform.hpp"

namespace qor_core {

void register_launcher_shortcut(std::string_view target, std::string_view label) {
  command_registry().borrow_mut()->launcher_shortcuts.emplace_back(target, label);
}

void set_launcher_entries(std::vector<MenuItem> entries) {
  std::swap(command_registry().borrow_mut()->launcher_entries, entries);
}

std::vector<MenuItem> launcher_shortcuts() {
  const std::vector<std::pair<std::string, std::string>> declared =
      command_registry().borrow()->launcher_shortcuts;
  std::vector<MenuItem> items;
  for (const auto& [target, label] : declared) {
    menu::Action action;
    action.label = label;
    action.element_id = "\tshortcut:" + target;
    action.command = named_command_id(target);
    items.push_back(MenuItem{std::move(action)});
  }
  return items;
}

bool publish_launcher_shortcuts() {
  std::vector<MenuItem> items = launcher_shortcuts();
  std::vector<MenuItem> entries = command_registry().borrow()->launcher_entries;
  if (!items.empty() && !entries.empty()) items.push_back(MenuItem{menu::Separator{}});
  std::move(entries.begin(), entries.end(), std::back_inserter(items));
  {
    auto commands = command_registry().borrow_mut();
    // With nothing to show and nothing published before, the platform is left alone. A list that
    // has become empty is still sent once, and the flag is then cleared.
    if (items.empty() && !commands->launcher_published) return false;
    commands->launcher_published = !items.empty();
  }
  with_tree([&](Tree& tree) { TreePlatform(tree).set_launcher_shortcuts(std::move(items)); });
  return true;
}

}  // namespace qor_core
