#pragma once

// What the widgets take from the language beyond their texts: the direction they are laid out
// in (the tree's mirroring and GTK's own) and the accessible names written from the framework's
// catalog. Main thread.

#include <string_view>

namespace qor_toolkit_gtk {

// Gives GTK the direction the run starts with, then lays the program out in the direction of
// each new language and names its widgets in it, whoever changes it (a language stored in or
// picked from the preferences, automation). Once per thread; later calls do nothing.
void follow_language();

// The same for `locale` once: sets the tree's and GTK's direction, lays every window out again
// when the direction changed, and writes the accessible names in the current language.
void apply_language(std::string_view locale);

}  // namespace qor_toolkit_gtk
