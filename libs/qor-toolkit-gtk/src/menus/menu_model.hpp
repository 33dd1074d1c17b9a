#pragma once

// Menus as GTK sees them: a GMenu whose command items are actions of one action group (inserted
// under "qormenu", command N as action "a<N>"), accelerators, the window's menu bar and context
// menus shown as popovers. Choosing a command only reports it: a menu activation (kind 34) with
// the command id to the application root. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"

namespace qor_toolkit_gtk {

inline constexpr std::string_view kMenuActionPrefix = "qormenu";

// The label a role item shows when its own is empty; empty for an unknown role.
std::string_view menu_role_label(qor_core::MenuRole role) noexcept;
// GTK's own action that serves a role item without a command; empty when the role has none.
std::string_view menu_role_action(qor_core::MenuRole role) noexcept;

// Whether the role is one of the edit commands (cut, copy, paste, select all) that the focused
// widget serves with its own clipboard and selection actions.
bool served_by_focus(qor_core::MenuRole role) noexcept;
// Keeps track of the window's focus outside popovers, so an edit command picked from a menu acts
// on the widget the user was editing. Once per window.
void remember_edit_focus(GtkWindow* window);
// The widget that last had the window's focus outside its menus, while it is still in the
// window; none before `remember_edit_focus` or once it left.
qor_core::GRef<GtkWidget> remembered_edit_focus(GtkWindow* window);
// Gives the focus back to that widget when the menu bar or a menu holds it (or nothing does), as
// a closed menu of the bar leaves it, so what is typed next goes where the user was.
void return_focus_from_menu(GtkWindow* window);
// Runs the edit command (cut 0, copy 1, paste 2, select all 3) on the focused widget of the
// active window through that widget's own action; false when nothing there serves it.
bool activate_edit_on_focus(std::uint8_t command);

// The GTK accelerator text of a shortcut: modifiers in the order <Primary><Shift><Alt><Control>,
// then the key ("Enter" → "Return", "Space" → "space", "Backspace" → "Delete", other single
// characters that are not ASCII letters or digits by their key name, e.g. "+" → "plus").
std::string parse_accelerator(const qor_core::MenuShortcut& shortcut);

// Renders the items into a new GMenu and adds one action per command item to
// `group`. The root holds only sections; separators split sections and never leave an empty one.
qor_core::GRef<GMenu> build_menu_model(const std::vector<qor_core::MenuItem>& items,
                                       GSimpleActionGroup* group);

// Installs the application's menu from items already arranged for a bar: actions under "qormenu" in
// the content's window and every window the backend keeps, accelerators and the "preferences"
// action on the application, and, when `bar_box` is given, a popover menu bar as the first child of
// that box, replacing the one installed before. Nothing happens unless the content's root is a
// window with an application.
void install_menu_bar_in(GtkWidget* content, GtkWidget* bar_box,
                         const std::vector<qor_core::MenuItem>& items);
// The items of the installed menu, as arranged for the bar; empty before the first menu.
const std::vector<qor_core::MenuItem>& installed_menu_items();
// The action group of the installed menu, for windows opened later; none before the first menu.
GActionGroup* installed_menu_actions();

// The menu that a context request at a point of the widget carrying the gesture shows, pointed
// at that point and not yet up; none when there is nothing to show.
using MenuAt = GtkWidget* (*)(GtkWidget* widget, double x, double y);
// The gestures that ask for a context menu: a press of the secondary button, which opens the
// menu at once and claims its sequence (see corrections/menu_on_press.hpp) or, with no menu to
// show, leaves the press to the other gestures, and a long press of a touch.
void add_context_gestures(GtkWidget* widget, MenuAt menu_at);

// A fixed context menu on the widget: the secondary button or a long press pops it up. An empty
// list removes the menu. The two gestures are added once per widget.
void attach_context_menu(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items);

// A context menu built by `builder` each time it is asked for; a builder that returns nothing
// shows nothing. The two gestures are added once per widget, however often the builder changes.
void attach_context_menu_fn(GtkWidget* widget, qor_core::ContextMenuBuilder builder);

// Opens the context menu of the focused widget, of a widget inside it (a row's content) or else
// of its nearest ancestor with one, at that widget's centre; false when none has a menu.
bool open_context_menu_for_focus(GtkWidget* focus);
// Shift+F10 and the Menu key open the focused widget's context menu in `window`.
void connect_context_menu_keys(GtkWindow* window);

// Pops a one-time menu up at a point of the widget; the popover leaves at the next idle moment
// after it closed.
void show_popover_menu(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items, double x,
                       double y);
// The same menu, pointed at the point but not yet up.
GtkWidget* new_popover_menu(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items,
                            double x, double y);

// The fixed context popover currently attached to the widget, if any.
GtkWidget* context_popover_of(GtkWidget* widget);

}  // namespace qor_toolkit_gtk
