#pragma once
// The pieces the installed settings are shown with. The pages, the native preferences panel and
// the About dialog come with the settings renderers; until then these build empty containers.
// Main thread.

#include "qor_core/piece.hpp"
#include "qor_piece_settings/preferences.hpp"

namespace qor_piece_settings {

// The content of the settings window of their own (stand-in: an empty container).
qor_core::AnyPiece preferences_nav(const SharedPreferences& prefs);
// The settings as a navigation stack; `show_done` gives the root page a Done item (stand-in: an
// empty container).
qor_core::AnyPiece settings_stack(const SharedPreferences& prefs, bool show_done);
// Presents the About information (stand-in: the "qor.about" window with an empty container).
void present_about_dialog(const SharedPreferences& prefs);

// A "qor.container" node with no children.
qor_core::AnyPiece empty_container();

}  // namespace qor_piece_settings
