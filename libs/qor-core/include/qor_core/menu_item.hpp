#pragma once

// A menu entry as the menu pieces build it: an action, a submenu or a separator. Two entries
// are equal when they are of the same kind and every field is equal, nested entries in order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor/function.hpp"

namespace qor_core {

struct MenuItem;

// The standard commands a menu item can stand for; the backend serves them with its own labels
// and actions. 255 is none.
enum class MenuRole : std::uint8_t {
  Cut = 0,
  Copy = 1,
  Paste = 2,
  SelectAll = 3,
  Undo = 4,
  Redo = 5,
  Delete = 6,
  About = 7,
  Quit = 8,
  Preferences = 9,
  Minimize = 10,
  Close = 11,
  Fullscreen = 12,
  NewWindow = 13,
  CheckForUpdates = 14,
  None = 255,
};

// The place of a top-level submenu in the menu bar.
enum class MenuBarRole : std::uint8_t {
  File = 0,
  Edit = 1,
  View = 2,
  Other = 3,
  Window = 4,
  Help = 5,
  None = 255
};

// A key with its modifiers; primary is the platform's command modifier (Control here).
struct MenuShortcut {
  std::string key;
  bool primary = false;
  bool shift = false;
  bool alt = false;
  bool control = false;
  friend bool operator==(const MenuShortcut&, const MenuShortcut&) = default;
};

// An icon name or file path, or a built-in symbol's byte (symbols.hpp).
using MenuIcon = std::variant<std::string, std::uint8_t>;

namespace menu {
struct Action {
  std::string label;
  std::optional<std::string> secondary;
  std::optional<MenuShortcut> shortcut;
  std::optional<MenuIcon> icon;
  std::uint64_t command = 0;  // 0: no command
  bool enabled = true;
  std::optional<bool> checked;            // absent for plain items
  std::optional<MenuRole> role;           // absent for ordinary items
  std::optional<std::string> element_id;  // how automation finds the item
  friend bool operator==(const Action&, const Action&) = default;
};
struct Submenu {
  std::string label;
  std::vector<MenuItem> entries;
  std::optional<MenuBarRole> role;
  friend bool operator==(const Submenu&, const Submenu&);
};
struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};
}  // namespace menu

struct MenuItem {
  std::variant<menu::Action, menu::Submenu, menu::Separator> entry;

  bool eq(const MenuItem& other) const { return *this == other; }
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

namespace menu {
inline bool operator==(const Submenu& a, const Submenu& b) {
  return a.label == b.label && a.entries == b.entries && a.role == b.role;
}
}  // namespace menu

// Builds a context menu's items each time it opens, from the pointer position (x, y) in the
// widget that shows it.
using ContextMenuBuilder = qor::SharedFn<std::vector<MenuItem>(double, double)>;

}  // namespace qor_core
