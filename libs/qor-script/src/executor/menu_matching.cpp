/*
 * Turns the members of a menu step into a query and collects the menu actions that fit it. The
 * query is localized once, when it is built, so the search itself only compares strings. The
 * search goes down the menu tree with a stack of the submenu titles around the current entry, and
 * an action must fit both by itself and by that stack. Judging none, one or several matches is
 * left to the caller.
 */
#include "executor/menu_matching.hpp"

#include <fmt/format.h>

#include <array>
#include <variant>

#include "executor/executor.hpp"

namespace qor_script {
namespace {

// Indexed by the numeric value of MenuRole, so the order must follow that enum; a swapped pair
// would make keys find the wrong items.
constexpr std::array<std::string_view, 15> kStandardKeys = {
    "qor_cut",      "qor_copy",   "qor_paste",      "qor_select_all", "qor_undo",
    "qor_redo",     "qor_delete", "qor_about",      "qor_quit",       "qor_preferences",
    "qor_minimize", "qor_close",  "qor_fullscreen", "qor_new_window", "qor_check_for_updates"};

// Compares the path with the innermost titles, so a path may leave out outer menus: {"Recent"}
// fits {"File", "Recent"}, but {"File"} does not. An empty path fits everywhere.
bool path_fits(const MenuQuery& query, const std::vector<std::string>& titles) {
  const std::size_t n = query.path.size();
  if (titles.size() < n) return false;
  const std::size_t first = titles.size() - n;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& title = titles[first + i];
    if (title != query.path[i].first && title != query.path[i].second) return false;
  }
  return true;
}

// An id decides alone. Otherwise the label is tried first, then the standard key of the item's
// role, which finds an item whose label differs from the localized key. Empty labels are not
// compared, so an empty query label cannot match them.
bool item_fits(const MenuQuery& query, const qor_core::menu::Action& action) {
  if (query.id) return action.element_id == query.id;
  if (!action.label.empty() && action.label == query.label) return true;
  if (!query.key || !action.role) return false;
  const std::optional<std::string_view> standard = standard_role_key(*action.role);
  return standard && *standard == *query.key;
}

// The stack of titles is shared by the whole recursion, so each push needs its pop, or later
// siblings would seem to lie in this submenu. A match keeps its own copy. Submenus are entered but
// are not matches themselves.
void walk(const std::vector<qor_core::MenuItem>& entries, const MenuQuery& query,
          std::vector<std::string>& titles, std::vector<MenuMatch>& out) {
  for (const qor_core::MenuItem& entry : entries) {
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      titles.push_back(submenu->label);
      walk(submenu->entries, query, titles, out);
      titles.pop_back();
    } else if (const auto* action = std::get_if<qor_core::menu::Action>(&entry.entry)) {
      if (item_fits(query, *action) && path_fits(query, titles)) {
        out.push_back(MenuMatch{action->command, action->enabled, titles});
      }
    }
  }
}

}  // namespace

std::optional<MenuQuery> menu_query(const std::optional<std::string>& id,
                                    const std::optional<std::string>& item,
                                    const std::optional<std::string>& key,
                                    const std::optional<std::vector<std::string>>& path) {
  if (!id && !item && !key) return std::nullopt;
  MenuQuery query;
  query.id = id;
  query.key = key;
  // The item's text wins over the key. In the last case the key is set, since the check above
  // returned when all three were missing.
  if (!id) query.label = item ? *item : key_to_text(*key, nullptr);
  if (path) {
    for (const std::string& element : *path) {
      // Both forms are kept because an element may be a visible title or a message key.
      query.path.emplace_back(element, key_to_text(element, nullptr));
    }
  }
  return query;
}

std::string describe(const MenuQuery& query) {
  if (query.id) return "id " + quote_text(*query.id);
  return quote_text(query.label);
}

std::optional<std::string_view> standard_role_key(qor_core::MenuRole role) {
  const auto index = static_cast<std::size_t>(role);
  if (index >= kStandardKeys.size()) return std::nullopt;
  return kStandardKeys[index];
}

std::vector<MenuMatch> match_menu_items(const std::vector<qor_core::MenuItem>& entries,
                                        const MenuQuery& query) {
  std::vector<MenuMatch> out;
  std::vector<std::string> titles;
  walk(entries, query, titles, out);
  return out;
}

std::vector<std::string> join_menu_paths(const std::vector<MenuMatch>& matches) {
  std::vector<std::string> paths;
  // A match at the top level has no titles and gives an empty string.
  for (const MenuMatch& match : matches)
    paths.push_back(fmt::format("{}", fmt::join(match.titles, " ▸ ")));
  return paths;
}

}  // namespace qor_script
