#pragma once
// The toolbar piece. Pages describe their items as `ToolbarItem` values; `Toolbar::build` turns
// them into the core toolbar model's item specs for a window (or a navigation pane), registers
// their handlers and keeps texts and states current with effects. It builds no node: the core
// model merges every declaration of a window and hands the bar to the native header bar. What
// it declares is withdrawn when the reactive owner current at the build is disposed.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/symbols.hpp"
#include "qor_core/toolbar_items.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/menus/menu_entry.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

// Where a declaration belongs: (1, scope node) inside a window scope, (0, main window) outside.
using ToolbarTarget = qor_core::BarKey;

struct ChoiceOption {
  TextSource label;
  ToolbarIcon icon;
};

namespace toolbar_kind {
struct Action {};
// A linked group of toggle buttons, one per option.
struct Choice {
  std::vector<ChoiceOption> options;
  qor_reactive::Binding<std::uint64_t> selected;
};
struct Toggle {
  qor_reactive::Binding<bool> on;
};
// A toggle that shows what the closure answers, not what the click made of it.
struct ToggleShowing {
  qor::SharedFn<bool()> showing;
};
struct Menu {
  std::vector<MenuEntry> entries;
};
struct Caption {};
struct Separator {};
}  // namespace toolbar_kind

// Alternative order: Action, Choice, Toggle, ToggleShowing, Menu, Caption, Separator.
using ToolbarItemKind =
    std::variant<toolbar_kind::Action, toolbar_kind::Choice, toolbar_kind::Toggle,
                 toolbar_kind::ToggleShowing, toolbar_kind::Menu, toolbar_kind::Caption,
                 toolbar_kind::Separator>;

struct ToolbarItem {
  std::string id;  // unique within one window's bar
  TextSource label;
  TextSource tooltip_text;
  ToolbarIcon icon;
  ToolbarItemKind kind;
  Source<bool> enabled{true};
  qor_core::MenuHandler handler;  // null: none
  std::uint8_t flag_a = 0;
  std::uint8_t flag_b = 0;
  qor_core::ToolbarPlacement placement = qor_core::ToolbarPlacement::Default;

  // The id's text is copied; its declaration link is not kept.
  static ToolbarItem make(const qor_core::ElementId& id, ToolbarItemKind kind);
  static ToolbarItem make(const qor_core::ElementIdDecl& id, ToolbarItemKind kind);
  static ToolbarItem with_text(const qor_core::ElementId& id, std::string label);
  static ToolbarItem with_text(const qor_core::ElementIdDecl& id, std::string label);
  static ToolbarItem localized(const qor_core::ElementId& id,
                               qor_localization_ui::LocalizedText label);
  static ToolbarItem localized(const qor_core::ElementIdDecl& id,
                               qor_localization_ui::LocalizedText label);

  ToolbarItem tooltip(qor_localization_ui::LocalizedText text) &&;
  ToolbarItem symbol(qor_core::Symbol symbol) &&;
  ToolbarItem action(qor_core::MenuHandler action) &&;
};

// A fixed list, or a producer called again (in a fresh owner) whenever what it reads changes.
struct ToolbarItems {
  using Producer = qor::SharedFn<std::vector<ToolbarItem>()>;
  std::variant<std::vector<ToolbarItem>, Producer> items;

  static ToolbarItems single(ToolbarItem item);
  static ToolbarItems list(std::vector<ToolbarItem> items) { return {std::move(items)}; }
  static ToolbarItems reactive(Producer producer) { return {std::move(producer)}; }
};

class Toolbar {
 public:
  static void build(ToolbarTarget target, ToolbarItems items);
};

// One spec per item, in order; handlers, effects and registrations belong to the current owner.
std::vector<qor_core::ItemSpec> convert_toolbar_items(std::vector<ToolbarItem> items,
                                                      ToolbarTarget target,
                                                      qor_core::ToolbarPane pane);

// The id, label and symbol of the navigation view's sidebar toggle.
inline constexpr std::string_view kSidebarToggleId = "qor::sidebar_toggle";
inline constexpr qor_core::Symbol kSidebarToggleSymbol = qor_core::Symbol::Sidebar;
// Hides the navigation view's side pane, or shows it again where it was.
ToolbarItem sidebar_toggle(qor_core::NodeId nav);

}  // namespace qor_pieces
