#pragma once

// Names a screen reader reads for widgets whose own would be their class name: a control named
// after the text that labels it (a drop-down's inner button too, which is what takes the focus),
// and the framework's containers named in words. Main thread.

#include <gtk/gtk.h>

#include <string_view>

namespace qor_toolkit_gtk {

// Sets the widget's accessible label; for a drop-down, its inner toggle button's as well.
void label_control(GtkWidget* widget, std::string_view label);

// Labels every control under `top` that shows no text of its own (switches, drop-downs, entries,
// spin buttons, scales, buttons without a label) with `label`: for a row that holds one control
// titled by the row.
void label_controls_under(GtkWidget* top, std::string_view label);

// The text of the framework key `key` in the current language, as the widget's accessible label.
void label_with_text_key(GtkWidget* widget, std::string_view key);
// The same for an accessible that is not a widget (a stack's page).
void label_with_text_key(GtkAccessible* accessible, std::string_view key);
// The text of the framework key `key` in the current language, as the accessible's description.
void describe_with_text_key(GtkAccessible* accessible, std::string_view key);
// Writes the labels and descriptions given through the two calls above again, in every window,
// in the current language: after a change of language.
void relabel_in_current_language();

// Sets an accessible's label to `label` and remembers that the program named it.
void label_accessible(GtkAccessible* accessible, std::string_view label);
// Remembers that the program named `accessible` (a label or a description) by other means.
void note_given_label(GtkAccessible* accessible);
// Whether the program gave `accessible` a label through the calls above.
bool has_given_label(GtkAccessible* accessible);

// Whether the GTK the program runs on reads a widget without a name of its own by its class name
// ("GtkStackPage"), which naming a window's own parts makes up for; false from the GTK that
// fixed it on, where the names below are not given.
bool unnamed_widgets_read_by_class();

// Names or leaves out of the accessibility tree, at once, the icons on controls, scroll bars and
// other decoration under `top`, as every widget is when first shown: for a window whose hidden
// pages are read before they are ever shown.
void name_decorations_under(GtkWidget* top);

// A new GtkFixed placing laid-out children, which a screen reader passes through to what it
// holds (a plain one would be read by its class name).
GtkWidget* new_layout_fixed();

}  // namespace qor_toolkit_gtk
