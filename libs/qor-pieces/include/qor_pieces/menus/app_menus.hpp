#pragma once
// The application's menu bar. `declare_app_menus` installs it under an owner of its own beneath
// the root owner, so it outlives every page, and keeps it current: an effect re-converts the
// menus when the language (or anything a producer reads) changes and calls the declare function
// only when the converted records differ from the ones declared last. A second declaration
// disposes the first.

#include <variant>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_pieces/menus/menu_entry.hpp"

namespace qor_pieces {

// A fixed menu tree, or a producer called tracked on each run.
using MenuSource = std::variant<std::vector<MenuEntry>, qor::SharedFn<std::vector<MenuEntry>()>>;
// Hands the converted menu bar to the core model (`qor_core::install_menus` in the application).
using MenuDeclareFn = qor::SharedFn<void(std::vector<qor_core::MenuItem>)>;

void declare_app_menus(MenuSource source, MenuDeclareFn declare);

// Ends the current declaration, if any (its effect stops; the declared bar stays).
void end_app_menus();

}  // namespace qor_pieces
