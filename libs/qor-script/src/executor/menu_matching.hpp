#pragma once
// Finding menu items the way a user names them: by id, by visible label, or by the message key
// of a standard item, optionally under the titles of the submenus around it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/menu_item.hpp"

namespace qor_script {

struct MenuQuery {
  std::optional<std::string> id;
  std::string label;  // empty when `id` is given
  std::optional<std::string> key;
  // Each path element unchanged and localized.
  std::vector<std::pair<std::string, std::string>> path;
};

struct MenuMatch {
  std::uint64_t command = 0;
  bool enabled = true;
  std::vector<std::string> titles;  // outermost first
  friend bool operator==(const MenuMatch&, const MenuMatch&) = default;
};

// The query from the step's members; none when it names neither id, item nor key.
std::optional<MenuQuery> menu_query(const std::optional<std::string>& id,
                                    const std::optional<std::string>& item,
                                    const std::optional<std::string>& key,
                                    const std::optional<std::vector<std::string>>& path);
// "id \"x\"" for an id, else the quoted label.
std::string describe(const MenuQuery& query);
// The standard key of an item role ("qor_copy" for 1); none outside 0 to 14.
std::optional<std::string_view> standard_role_key(qor_core::MenuRole role);

// Depth first, in menu order.
std::vector<MenuMatch> match_menu_items(const std::vector<qor_core::MenuItem>& entries,
                                        const MenuQuery& query);
// The titles of each match joined with " ▸ ".
std::vector<std::string> join_menu_paths(const std::vector<MenuMatch>& matches);

}  // namespace qor_script
