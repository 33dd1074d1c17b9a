// context_menu and menu: the item a user would pick, found by id, label or standard key, runs
// its framework command. A missing item may still appear; a refusal naming an item is final.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "executor/arms.hpp"
#include "executor/menu_matching.hpp"

namespace qor_script::arms {
namespace {

// An empty list gives "[]", and the entries "File" and "Edit" give ["File", "Edit"].
std::string quoted_list(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  for (const std::string& text : texts) quoted.push_back(quote_text(text));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

// The command of a standard window the core registered for `key`; 0 when none.
qor_core::CommandId standard_window_command(AutomationHost& host, std::string_view key) {
  // The key must match exactly. The result 0 means no command, as it does in a MenuMatch, so the
  // caller can use it directly as a condition.
  const qor_core::StandardCommandIds ids = host.standard_command_ids();
  if (key == "qor_about") return ids.about;
  if (key == "qor_new_window") return ids.new_window;
  if (key == "qor_preferences") return ids.preferences;
  if (key == "qor_check_for_updates") return ids.check_for_updates;
  return 0;
}

// The last step of both arms. It does not check the command, so callers must have ruled out 0
// first. Effects are drained before success is reported.
Response run_command(AutomationHost& host, qor_core::CommandId command) {
  host.menu_activate(command);
  host.drain_effects();
  return plain_success();
}

}  // namespace

// Passes through a chain of checks and runs the command only when exactly one enabled item with a
// command is left. A missing menu or item may be retried; a bad query and an item that cannot be
// run are final.
Response context_menu(AutomationHost& host, const step::ContextMenu& menu) {
  StepResult<qor_core::NodeId> node = resolve_node(host, menu.id);
  if (!node) return node.error();
  const std::string id = quote_text(menu.id);
  std::optional<std::vector<qor_core::MenuItem>> entries = host.context_menu_items(node.value());
  if (!entries) {
    return failure_reply(fmt::format("context_menu {}: the element has no menu", id), true);
  }
  const std::optional<MenuQuery> query = menu_query(menu.item_id, menu.item, menu.key, menu.path);
  if (!query) return failure_reply("context_menu: needs `item_id:`, `item:` or `key:`", false);
  const std::vector<MenuMatch> matches = match_menu_items(*entries, *query);
  const std::string desc = describe(*query);
  if (matches.empty()) {
    return failure_reply(fmt::format("context_menu {}: no item {}", id, desc), true);
  }
  // Matches are counted, not compared, so two items with the same command are ambiguous too.
  if (matches.size() > 1) {
    return failure_reply(fmt::format("context_menu {}: {} is ambiguous; add a path", id, desc),
                         false);
  }
  // Comes before the enabled check, so a disabled item without a command is reported as native,
  // not as disabled.
  if (matches[0].command == 0) {
    return failure_reply(
        fmt::format("context_menu {}: {} runs a native command (no qor action)", id, desc), false);
  }
  if (!matches[0].enabled) {
    return failure_reply(fmt::format("context_menu {}: {} is disabled", id, desc), false);
  }
  return run_command(host, matches[0].command);
}

// Makes the same checks as context_menu, but on the application menu, so there is no element to
// look up. It differs in the fallback for standard windows and in listing the paths of ambiguous
// items.
Response menu(AutomationHost& host, const step::Menu& menu) {
  const std::optional<MenuQuery> query = menu_query(menu.id, menu.item, menu.key, menu.path);
  if (!query) return failure_reply("menu: needs `id:`, `item:` or `key:`", false);
  const std::vector<MenuMatch> matches = match_menu_items(host.application_menu_items(), *query);
  const std::string desc = describe(*query);
  if (matches.empty()) {
    // The standard windows open by key even where no menu shows them.
    if (menu.key) {
      // Reached only when nothing matched, so a disabled menu item is not bypassed this way. It
      // also applies when an id was given beside the key and the id matched nothing.
      if (const qor_core::CommandId command = standard_window_command(host, *menu.key)) {
        return run_command(host, command);
      }
    }
    return failure_reply(fmt::format("menu: no item {}", desc), true);
  }
  // The list holds the submenu titles around each match, not the item's own label: hits under File
  // and Edit are shown as ["File", "Edit"], which are usable as path elements.
  if (matches.size() > 1) {
    return failure_reply(fmt::format("menu: {} is ambiguous — disambiguate with path: {}", desc,
                                     quoted_list(join_menu_paths(matches))),
                         false);
  }
  if (matches[0].command == 0) {
    return failure_reply(
        fmt::format(
            "menu: {} runs a native selector (no qor action) — not invokable from qorscript", desc),
        false);
  }
  if (!matches[0].enabled) return failure_reply(fmt::format("menu: {} is disabled", desc), false);
  return run_command(host, matches[0].command);
}

}  // namespace qor_script::arms
