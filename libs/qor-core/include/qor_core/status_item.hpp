#pragma once

// A tray item as the application describes it; the backend keeps one running item per id.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/menu_item.hpp"
#include "qor_core/toolbar_item_records.hpp"

namespace qor_core {

namespace status_icon {
// An image asset found by name.
struct Named {
  std::string name;
  friend bool operator==(const Named&, const Named&) = default;
};
// A built-in symbol's byte (symbols.hpp).
struct Symbol {
  std::uint8_t symbol = 0;
  friend bool operator==(const Symbol&, const Symbol&) = default;
};
}  // namespace status_icon

using StatusIcon = std::variant<status_icon::Named, status_icon::Symbol>;

struct StatusItem {
  std::string id;  // the item's key, and its tray id
  std::string title;
  std::string tooltip;
  std::vector<MenuItem> menu;
  std::optional<StatusIcon> icon;
  // Carried and compared by content only; the tray does not show it.
  std::optional<std::vector<std::uint8_t>> image;
  CommandId activate = 0;  // run by a primary click; 0: none
  bool symbolic = false;   // one grey for the icon, following the light or dark style
  friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

}  // namespace qor_core
