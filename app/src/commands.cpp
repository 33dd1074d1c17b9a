/*
 * Turns a Scene into what the user can trigger: the handlers for adding and deleting, the File and
 * Edit menus that carry them, and the labels for undo steps. The handlers and the enabling source
 * hold their own copy of the Scene and act through its shared signals and store. Deleting is
 * governed by scene.selected twice: has_selection follows it to enable the entry, and the handler
 * reads it again when run.
 */
#include "commands.hpp"

#include <array>
#include <utility>

#include "element_ids.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/focus_request.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/sources/text_source.hpp"

namespace qorapp {
namespace {

using qor_pieces::MenuEntry;
using qor_pieces::MenuRole;

qor_pieces::Source<std::string> text(std::string_view key) {
  return qor_pieces::localized_source(qor_localization_ui::text_key(key));
}

qor_core::MenuShortcut primary(std::string key) {
  qor_core::MenuShortcut shortcut;
  shortcut.key = std::move(key);
  shortcut.primary = true;
  return shortcut;
}

struct StepLabel {
  std::string_view step;
  std::string_view key;
};
// The steps "name", "done", "kind" and "tint" match the field names in Item::description(). Keep
// the size equal to the number of rows: a larger one would add blank rows, and a blank row matches
// an empty step name.
constexpr std::array<StepLabel, 7> kStepLabels{{{"remove", "cmd_delete"},
                                                {"push", "cmd_add"},
                                                {"move", "undo_move"},
                                                {"name", "field_name"},
                                                {"done", "field_done"},
                                                {"kind", "field_kind"},
                                                {"tint", "field_tint"}}};

}  // namespace

qor_core::MenuHandler add_item_handler(const model::Scene& scene) {
  return qor::share_fn<void()>([scene] {
    // Once the items are loaded, this call opens Items and selects the new item, so it has to come
    // before the focus request for the name field.
    scene.create_item();
    // What the user types next is the new item's name.
    qor_core::focus_element(ids::field_name().id);
  });
}

qor_core::MenuHandler delete_selected_handler(const model::Scene& scene) {
  return qor::share_fn<void()>([scene] {
    // The id is looked up when the command runs, not when the menu is built, and without
    // subscribing to it. An empty selection deletes nothing.
    if (std::optional<std::uint64_t> id = scene.selected.get_untracked()) scene.delete_item(*id);
  });
}

qor_pieces::Source<bool> has_selection(const model::Scene& scene) {
  // Uses the tracked get(), unlike the delete handler, so the enabled state is worked out again
  // when the selection changes.
  return qor_pieces::Source<bool>::reactive([scene] { return scene.selected.get().has_value(); });
}

std::vector<MenuEntry> app_menus(const model::Scene& scene) {
  std::vector<MenuEntry> file;
  file.push_back(
      MenuEntry::item(text("cmd_add")).shortcut(primary("n")).action(add_item_handler(scene)));
  file.push_back(MenuEntry::standard(MenuRole::Close));

  std::vector<MenuEntry> edit;
  edit.push_back(MenuEntry::standard(MenuRole::Undo));
  edit.push_back(MenuEntry::standard(MenuRole::Redo));
  edit.push_back(MenuEntry::divider());
  edit.push_back(MenuEntry::item(text("cmd_delete"))
                     .shortcut(primary("Delete"))
                     .action(delete_selected_handler(scene))
                     .enabled_when(has_selection(scene)));
  edit.push_back(MenuEntry::divider());
  edit.push_back(MenuEntry::item(text("cmd_find")).shortcut(primary("f")).action([] {
    qor_core::apply_current_window_entry();
  }));
  edit.push_back(MenuEntry::divider());
  for (MenuRole role : {MenuRole::Cut, MenuRole::Copy, MenuRole::Paste, MenuRole::SelectAll}) {
    edit.push_back(MenuEntry::standard(role));
  }

  // Placed by their roles rather than found by their titles, so that in a language Loom has no
  // texts for the framework's own File and Edit menus do not join them.
  std::vector<MenuEntry> menus;
  menus.push_back(MenuEntry::submenu(text("menu_file"), std::move(file)));
  // back() is the submenu just pushed, so the slot must be set before the next push_back.
  menus.back().menu_slot = qor_core::MenuBarRole::File;
  menus.push_back(MenuEntry::submenu(text("menu_edit"), std::move(edit)));
  menus.back().menu_slot = qor_core::MenuBarRole::Edit;
  return menus;
}

// The step "push" gives the text of "cmd_add". A step missing from the table comes back as its own
// name, so the label is untranslated but not blank.
std::string undo_label_for(std::string_view step) {
  for (const StepLabel& label : kStepLabels) {
    if (label.step == step) return qor_localization::tr(label.key);
  }
  return std::string(step);
}

}  // namespace qorapp
