// One toolbar item spec as a widget, and what that widget reports when used.
#include <string>
#include <variant>

#include "backend/backend_lookups.hpp"
#include "lists/list_focus.hpp"
#include "menus/menu_model.hpp"
#include "menus/text_field_menu.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "toolbar/toolbar_widgets.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

using Syncing = std::shared_ptr<bool>;

// The event goes to the window's root bits rather than to a node, so the command alone says which
// item acted. The type a caller passes picks the kind of action: a bool from a toggle, a string
// from typing, a double from a choice group, and Submitted from Enter in a search field.
void send_toolbar_event(std::uint64_t command, qor_core::ToolbarAction action) {
  emit_event(qor_core::kWindowRootBits,
             qor_core::TreeEvent::ToolbarActivated{std::move(action), command});
}

// An image file found by name, as an image widget; null when there is none.
GtkWidget* image_widget(const std::string& name) {
  const std::optional<AssetFile> found = find_icon_file(name);
  return found ? gtk_image_new_from_file(found->path.c_str()) : nullptr;
}

// The symbol's own picture, for a symbol the icon theme lacks; null when it cannot be made.
GtkWidget* symbol_picture(std::uint8_t symbol) {
  // An unknown id and a picture that cannot be written both end as null, which the callers turn
  // into the text label.
  const auto known = qor_core::symbol_from_id(symbol);
  if (!known) return nullptr;
  const auto path = write_symbol_svg(*known);
  return path ? gtk_image_new_from_file(path->c_str()) : nullptr;
}

// The icon name, the child widget, or neither (the label then shows).
struct Content {
  // At most one of the two is set. The child is a new floating widget, so whoever receives a
  // Content has to place it in a parent, which then owns it.
  std::optional<std::string> icon_name;
  GtkWidget* child = nullptr;
};

// A numeric icon is tried as a theme icon name first and drawn only if the theme has none and the
// caller allows it; a string icon is looked up as a file. With symbol_picture_allowed false, a
// symbol without a theme name gives an empty Content, and the button shows its label.
Content item_content(const std::optional<qor_core::ItemIcon>& icon, bool symbol_picture_allowed) {
  if (!icon) return {};
  if (const auto* symbol = std::get_if<std::uint8_t>(&*icon)) {
    if (const auto name = symbol_icon_name(*symbol)) return {std::string(*name), nullptr};
    return {std::nullopt, symbol_picture_allowed ? symbol_picture(*symbol) : nullptr};
  }
  return {std::nullopt, image_widget(std::get<std::string>(*icon))};
}

// Exactly one of icon, picture and label is set, because each of these calls replaces the button's
// single child. When an icon or picture wins, the label is no longer visible, so the builders also
// put it in the accessible name.
void set_button_content(GtkButton* button, const std::string& label,
                        const std::optional<qor_core::ItemIcon>& icon,
                        bool symbol_picture_allowed) {
  const Content content = item_content(icon, symbol_picture_allowed);
  if (content.icon_name) {
    gtk_button_set_icon_name(button, content.icon_name->c_str());
  } else if (content.child != nullptr) {
    gtk_button_set_child(button, content.child);
  } else {
    gtk_button_set_label(button, label.c_str());
  }
}

// The name a screen reader reads: an icon button's text is otherwise only its description, and
// the name falls back to the widget's type.
void set_accessible_name(GtkWidget* widget, const std::string& name) {
  // An empty name is not set, so it cannot replace a name GTK finds by itself.
  if (name.empty()) return;
  // The property list is variadic, and -1 marks its end.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
}

void set_common(GtkWidget* widget, const qor_core::ItemSpec& item) {
  // A toolbar control acts on what the user works on: a click leaves the focus there (the list
  // row a trash click deletes, the field being edited), and the keyboard still reaches it by Tab.
  gtk_widget_set_focus_on_click(widget, FALSE);
  // The label stands in only when the tooltip is absent; a tooltip that is present but empty is
  // passed on as it is. The temporary string lives until the call returns, and GTK keeps its own
  // copy.
  gtk_widget_set_tooltip_text(widget, item.tooltip.value_or(item.label).c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  set_accessible_name(widget, item.label);
}

// Escape first clears the search, then leaves the field for the list it searches, on the row the
// list gives the focus to; without one, for the control after it.
void on_stop_search(GtkSearchEntry* entry) {
  GtkEditable* editable = GTK_EDITABLE(entry);
  if (*gtk_editable_get_text(editable) != '\0') {
    // Clearing the text emits "changed", so the empty search is reported by the same handler as
    // typing. The focus stays in the field, and leaving it takes a second Escape.
    gtk_editable_set_text(editable, "");
    return;
  }
  if (focus_searched_list(GTK_WIDGET(entry))) return;
  if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(entry))) {
    // Tab-forward on the root moves on from the widget that has the focus now. When there is
    // nothing further to focus, the focus is cleared so that the field does not keep it.
    if (!gtk_widget_child_focus(GTK_WIDGET(root), GTK_DIR_TAB_FORWARD)) {
      gtk_root_set_focus(root, nullptr);
    }
  }
}

GtkWidget* build_button(const qor_core::ItemSpec& item) {
  GtkWidget* button = gtk_button_new();
  set_button_content(GTK_BUTTON(button), item.label, item.icon, true);
  gtk_widget_add_css_class(button, "flat");
  set_common(button, item);
  // Command 0 means the item has none, and then no handler is connected. The lambda copies the
  // number because the item spec need not outlive this call.
  if (const std::uint64_t command = item.command) {
    qor_core::connect(button, "clicked", [command](GtkButton*) {
      emit_event(qor_core::kWindowRootBits, qor_core::TreeEvent::MenuActivated{command});
    });
  }
  return button;
}

GtkWidget* build_toggle(const qor_core::ItemSpec& item, bool on, const Syncing& syncing) {
  GtkWidget* toggle = gtk_toggle_button_new();
  set_button_content(GTK_BUTTON(toggle), item.label, item.icon, true);
  gtk_widget_add_css_class(toggle, "flat");
  set_common(toggle, item);
  // The starting state is set before the handler is connected, so building a toggle that is on
  // reports nothing.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), on);
  if (const std::uint64_t command = item.command) {
    // The handler holds its own share of the flag, so the flag stays valid for as long as the
    // widget can emit, even if the toolbar's record goes first.
    qor_core::connect(toggle, "toggled", [command, syncing](GtkToggleButton* button) {
      if (*syncing) return;
      send_toolbar_event(command, static_cast<bool>(gtk_toggle_button_get_active(button)));
    });
  }
  return toggle;
}

// The item's own command is not used here: choices are made through the entries, whose actions
// live in a group attached to the button. The button takes its own references to the group and the
// model, so the local ones may go at the end.
GtkWidget* build_menu_button(const qor_core::ItemSpec& item,
                             const std::vector<qor_core::MenuItem>& entries) {
  GtkWidget* button = gtk_menu_button_new();
  const auto group = qor_core::GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  // Menu entries find their actions by this prefix, so the group has to be inserted under the same
  // one that the model's action names carry.
  gtk_widget_insert_action_group(button, std::string(kMenuActionPrefix).c_str(),
                                 G_ACTION_GROUP(group.get()));
  const qor_core::GRef<GMenu> model = build_menu_model(entries, group.get());
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(model.get()));
  // GtkMenuButton is not a GtkButton, so set_button_content cannot serve it and the same choice is
  // made with its own setters. No picture is drawn for a symbol that the theme lacks.
  const Content content = item_content(item.icon, false);
  if (content.icon_name) {
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), content.icon_name->c_str());
  } else if (content.child != nullptr) {
    gtk_menu_button_set_child(GTK_MENU_BUTTON(button), content.child);
  } else {
    gtk_menu_button_set_label(GTK_MENU_BUTTON(button), item.label.c_str());
  }
  gtk_widget_add_css_class(button, "flat");
  set_common(button, item);
  return button;
}

constexpr int kSearchLeastChars = 4;

// Unlike the buttons, the field does not go through set_common: a click has to give it the focus,
// so only the enabled flag and the accessible name are set here. The first text goes in before
// "changed" is connected and is therefore not reported.
GtkWidget* build_search(const qor_core::ItemSpec& item, const qor_core::item::Search& search,
                        const Syncing& syncing) {
  GtkWidget* entry = gtk_search_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(entry), search.text.c_str());
  if (!search.placeholder.empty()) {
    g_object_set(entry, "placeholder-text", search.placeholder.c_str(), nullptr);
  }
  // This bounds the natural width, while the width set below is the minimum, so the bar can
  // squeeze the field from 24 characters down to 4.
  gtk_editable_set_max_width_chars(GTK_EDITABLE(entry), 24);
  // What is typed stays readable at a window's least width: a few letters, not one.
  gtk_editable_set_width_chars(GTK_EDITABLE(entry), kSearchLeastChars);
  give_text_field_menu(entry);
  gtk_widget_set_sensitive(entry, item.enabled);
  set_accessible_name(entry, search.placeholder.empty() ? item.label : search.placeholder);
  // Connected whether or not there is a command, so Escape works in every search field.
  qor_core::connect(entry, "stop-search", [](GtkSearchEntry* stopped) { on_stop_search(stopped); });
  if (const std::uint64_t command = item.command) {
    // "changed" comes with each edit, whereas the entry's "search-changed" waits for a pause in
    // typing.
    qor_core::connect(entry, "changed", [command, syncing](GtkEditable* editable) {
      if (*syncing) return;
      // The rows the new text changes are those of the list the field searches.
      const SearchEdit editing(GTK_WIDGET(editable));
      send_toolbar_event(command, std::string(gtk_editable_get_text(editable)));
    });
    // Enter sends the text as it stands at that moment. Setting the text from code does not emit
    // "activate", so the syncing flag is not consulted.
    qor_core::connect(entry, "activate", [command](GtkSearchEntry* submitted) {
      send_toolbar_event(command, qor_core::toolbar_action::Submitted{
                                      gtk_editable_get_text(GTK_EDITABLE(submitted))});
    });
  }
  return entry;
}

// The options are toggle buttons joined into one group, so turning one on turns the others off.
// The item's enabled flag applies to each button, and the option's label is both tooltip and
// accessible name.
GtkWidget* build_choice_group(const qor_core::ItemSpec& item, const qor_core::item::Picker& picker,
                              const Syncing& syncing) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(box, "linked");
  GtkToggleButton* first = nullptr;
  for (std::size_t index = 0; index < picker.options.size(); ++index) {
    const qor_core::PickerOption& option = picker.options[index];
    GtkWidget* button = gtk_toggle_button_new();
    set_button_content(GTK_BUTTON(button), option.label, option.icon, false);
    gtk_widget_set_tooltip_text(button, option.label.c_str());
    set_accessible_name(button, option.label);
    gtk_widget_set_sensitive(button, item.enabled);
    gtk_widget_add_css_class(button, "flat");
    if (first == nullptr) {
      first = GTK_TOGGLE_BUTTON(button);
    } else {
      // Joined before its state is set, so that activating the selected option already follows the
      // group's rule. The first button anchors the group.
      gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), first);
    }
    // A selected index beyond the options matches no button and leaves the group with none active.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), index == picker.selected);
    if (const std::uint64_t command = item.command) {
      qor_core::connect(button, "toggled", [command, syncing, index](GtkToggleButton* toggled) {
        // A change from option 0 to option 2 emits "toggled" twice, for button 0 going off and
        // button 2 going on. Only the second passes this test, so a single event with 2.0 is sent.
        if (*syncing || !gtk_toggle_button_get_active(toggled)) return;
        send_toolbar_event(command, static_cast<double>(index));
      });
    }
    gtk_box_append(GTK_BOX(box), button);
  }
  return box;
}

GtkWidget* build_label(const qor_core::ItemSpec& item) {
  GtkWidget* label = gtk_label_new(item.label.c_str());
  gtk_widget_add_css_class(label, "dim-label");
  return label;
}

}  // namespace

// The item's kind picks the builder at compile time, and the kinds that report changes of state
// also get the syncing flag.
GtkWidget* build_toolbar_item(const qor_core::ItemSpec& item, const Syncing& syncing) {
  return std::visit(
      [&](const auto& kind) -> GtkWidget* {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, qor_core::item::Button>) {
          return build_button(item);
        } else if constexpr (std::is_same_v<K, qor_core::item::Toggle>) {
          return build_toggle(item, kind.on, syncing);
        } else if constexpr (std::is_same_v<K, qor_core::item::Menu>) {
          return build_menu_button(item, kind.entries);
        } else if constexpr (std::is_same_v<K, qor_core::item::Search>) {
          return build_search(item, kind, syncing);
        } else if constexpr (std::is_same_v<K, qor_core::item::Picker>) {
          return build_choice_group(item, kind, syncing);
        } else if constexpr (std::is_same_v<K, qor_core::item::Label>) {
          return build_label(item);
        } else {
          // Whatever kind has no branch above ends here, so a kind newly added to the variant
          // would still compile and show up as a separator.
          return gtk_separator_new(GTK_ORIENTATION_VERTICAL);
        }
      },
      item.kind);
}

}  // namespace qor_toolkit_gtk
