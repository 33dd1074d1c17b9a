#pragma once

// What the toolkit corrects in GTK's own behaviour, in one list. Each correction names the GTK
// behaviour it corrects and the GTK versions that behaviour was seen on; each has a test in
// tests/gtk_behaviour_*_gui_test.cpp showing that plain GTK still behaves so. The day such a test
// fails on a newer GTK, the correction's `fixed_in` is set to that version: from it on the
// correction is no longer made (and once no supported GTK needs it, it is dropped). Missing
// widgets of older GTK and libadwaita are another matter: compat/ holds our own stand-ins.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qor_toolkit_gtk {

struct GtkVersion {
  unsigned major = 4;
  unsigned minor = 0;
  friend constexpr auto operator<=>(const GtkVersion&, const GtkVersion&) = default;
};

enum class GtkCorrection : std::uint8_t {
  StyleComparison = 0,               // corrections/style_refresh
  RemovedWidgetFocus = 1,            // corrections/removed_focus
  ContextMenuRelease = 2,            // corrections/menu_on_press
  WindowNarrowing = 3,               // corrections/window_narrowing
  DropDownOpening = 4,               // corrections/drop_down_focus
  ViewportFocusScroll = 5,           // corrections/focus_scrolling
  ListRowFocus = 6,                  // lists/list_focus (KeptFocus)
  ListTabStop = 7,                   // corrections/list_tab_stop
  IconThemeLooseFiles = 8,           // images/icons (theme_knows)
  TextFieldReplaceUndo = 9,          // widgets/node_update (a field's history started again)
  TextFieldMenuHidden = 10,          // menus/text_field_menu (the framework's own field menu)
  MenuPaneFocus = 11,                // menus/text_field_menu (keep_focus_on_entries)
  MenuBarEnterFocus = 12,            // menus/menu_bar (keep_focus_off_entered_item)
  MenuBarCloseFocus = 13,            // menus/menu_bar (a closed menu hands the focus back)
  DropDownShownRowFocusable = 14,    // corrections/drop_down_names (the button's row)
  AccessibleClassNames = 15,         // corrections/*_names, the about window's parts
  AccessibleNoneHidesChildren = 16,  // corrections/decoration_names (a popover's box named)
  DragCancelKeys = 17,               // corrections/drag_cancel_keys
};
// The value appended last: the list holds a record for every value up to it.
inline constexpr GtkCorrection kLastGtkCorrection = GtkCorrection::DragCancelKeys;

struct GtkCorrectionRecord {
  GtkCorrection id;
  std::string_view name;
  // What GTK does that the correction corrects.
  std::string_view behaviour;
  // The GTK versions the behaviour was seen on, first and last.
  GtkVersion first_seen;
  GtkVersion last_seen;
  // The first GTK version that no longer behaves so; none while no GTK seen does.
  std::optional<GtkVersion> fixed_in;
};

// Every correction, in the order of the enumeration.
std::span<const GtkCorrectionRecord> gtk_corrections();
// Panics on a value the list does not hold.
const GtkCorrectionRecord& gtk_correction(GtkCorrection id);

// Whether the correction is to be made on `running`, the GTK the program runs on: on every GTK
// before its `fixed_in`, on none from it.
bool correction_needed_on(const GtkCorrectionRecord& record, GtkVersion running);
bool correction_needed_on(GtkCorrection id, GtkVersion running);
// Whether the correction is to be made on the GTK the program runs on (gtk_get_*_version).
bool correction_needed(GtkCorrection id);

}  // namespace qor_toolkit_gtk
