#pragma once

// Where a field's caret goes when the program replaces its text (an undo, a redo, another
// record's value): GTK puts it at the start, where the user's next key would land far from the
// change they just took back. Main thread for the widget call; the arithmetic is pure.

#include <gtk/gtk.h>

#include <string_view>

namespace qor_toolkit_gtk {

// The caret's place, in characters of `after`, once `before` has become `after`: the end of what
// changed, as GTK's own text undo leaves it (after an undone insertion, where the insertion
// began; after a redone one, at its end). A text replaced whole puts it at the end. Both texts
// are UTF-8.
int caret_after_change(std::string_view before, std::string_view after);

// Replaces the field's text with `text` without sending the change back to the tree, and puts
// the caret at the end of what changed.
void replace_field_text(GtkEntry* entry, const char* text);

}  // namespace qor_toolkit_gtk
