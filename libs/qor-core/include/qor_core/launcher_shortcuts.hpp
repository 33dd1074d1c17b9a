#pragma once
// Launcher shortcuts: named commands with a label, offered in the desktop launcher's menu, and
// the launcher entries the application adds. Main thread.

#include <string_view>
#include <vector>

#include "qor_core/menu_item.hpp"

namespace qor_core {

void register_launcher_shortcut(std::string_view target, std::string_view label);
void set_launcher_entries(std::vector<MenuItem> entries);
// The registered shortcuts as menu items, each opening its target as a named command.
std::vector<MenuItem> launcher_shortcuts();
// Hands shortcuts, a separator and the launcher entries to the tree; nothing when there is
// nothing now and nothing was published before. True when the tree was called.
bool publish_launcher_shortcuts();

}  // namespace qor_core
