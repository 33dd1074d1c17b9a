#pragma once

// Changing an installed menu in place. Undo and Redo change their label and enabled state after
// every edit; building a new model (and a new menu bar) for that costs far more than the edit,
// so such changes are written into the model and the action group already shown. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/menu_item.hpp"

namespace qor_toolkit_gtk {

// The new label and enabled state of one command item.
struct CommandItemPatch {
  std::uint64_t command = 0;
  std::optional<std::string> label;  // absent: unchanged
  std::optional<bool> enabled;       // absent: unchanged
};

// The patches that turn the items `shown` into `next`, or none when they differ in anything else
// than the labels and enabled states of command items (a new model is needed then).
std::optional<std::vector<CommandItemPatch>> command_item_patches(
    const std::vector<qor_core::MenuItem>& shown, const std::vector<qor_core::MenuItem>& next);

// How a relabelled item reaches the views of its model. Told, a view builds a new button for
// it; unheard, the model holds the new label while the views keep their button, until
// `tell_relabelled` (a menu that is not open need not show it yet).
enum class RelabelNotice : std::uint8_t { Told, Unheard };

// The detailed action name the items of `command` run.
std::string item_action_name(std::uint64_t command);

// Writes the patches into `model` (built by build_menu_model) and the actions of `group`; false
// when a patched item or action is not found there.
bool apply_command_item_patches(GMenu* model, GSimpleActionGroup* group, RelabelNotice notice,
                                const std::vector<CommandItemPatch>& patches);

// Tells the views of `model` of the items running `detailed`, relabelled to `label` unheard.
void tell_relabelled(GMenu* model, const std::string& detailed, const std::string& label);

}  // namespace qor_toolkit_gtk
