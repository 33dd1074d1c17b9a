// The list of the toolkit's corrections of GTK, and the version check that bounds each.
#include "corrections/gtk_corrections.hpp"

#include <gtk/gtk.h>

#include <array>

#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

// Every record below gives this version as both its first and its last sighting. It holds major
// and minor only, so 4.8 stands for all patch releases of that series. The two sighting fields are
// information for the reader: the version check further down looks at `fixed_in` alone, so
// changing this constant switches no correction on or off.
constexpr GtkVersion kDebian12Gtk{4, 8};

// A record's position is its key: `gtk_correction` uses the enumeration value as the index, so a
// new record goes at the place its value names, and a new last value also moves
// `kLastGtkCorrection`. The texts are string literals, so the views in the records stay valid for
// the whole run. While a record's last field is `std::nullopt`, its correction is made on every
// GTK version; setting a version there ends it from that version on.
constexpr std::array kCorrections{
    GtkCorrectionRecord{
        GtkCorrection::StyleComparison, "style comparison",
        "At every restyle of a widget GTK compares its new style with the one it last changed to, "
        "property by property, for as long as the two are different objects with equal values (a "
        "style made while the widget was measured between frames, or again for a style sheet added "
        "to the display).",
        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{
        GtkCorrection::RemovedWidgetFocus, "removed widget focus",
        "GTK moves the focus off a widget hidden or taken out of the window only after the "
        "window's next frame, the keys going to that widget until then, and then to the nearest "
        "widget around it that takes the focus (a split pane) or to the window's first control.",
        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::ContextMenuRelease, "context menu release",
                        "A popover menu opened under the held secondary button takes that button's "
                        "release as a pick of the entry under the pointer.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::WindowNarrowing, "window narrowing",
                        "A window asked for a width below its least width gets the least width of "
                        "the moment and keeps it as its default width, though its content laid out "
                        "at that width often needs less.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::DropDownOpening, "drop-down opening",
                        "A drop-down's list opens with the focus on its first row the first time "
                        "and on the row focused last after that, not on the chosen option; and "
                        "Return picks the row the pointer rests on, not the focused one.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::ViewportFocusScroll, "viewport focus scroll",
                        "A viewport brings the focused widget into view as the focus moves, before "
                        "the frame's layout, from where the widget was laid out last: a widget "
                        "given the focus before its first layout is never brought into view, and "
                        "one measured there is styled ahead of the frame.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{
        GtkCorrection::ListRowFocus, "list row focus",
        "When the focused row of a list view goes and no row takes its place, GTK moves the focus "
        "out of the list, to the first control of the window's title bar (or nowhere).",
        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::ListTabStop, "list tab stop",
                        "A list view moves the focus row by row with Tab, so a list is as many "
                        "stops of the Tab chain as it has rows.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::IconThemeLooseFiles, "icon theme loose files",
                        "gtk_icon_theme_has_icon answers false for an icon that is a loose file of "
                        "a search path folder, though a look-up of the name finds that file.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::TextFieldReplaceUndo, "text field replace undo",
                        "A one-line field's text set by the program is recorded as undo steps "
                        "after the field's earlier ones, so undo takes the field back through the "
                        "history of the text it showed before.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{
        GtkCorrection::TextFieldMenuHidden, "text field menu hidden",
        "A one-line field's own menu hangs under the field's inner text widget, whose accessible "
        "role is none, which leaves it out of the accessibility tree with all it holds.",
        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::MenuPaneFocus, "menu pane focus",
                        "Moving the focus past a popover menu's last enabled entry focuses the "
                        "unnamed scrolling pane around the entries.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::MenuBarEnterFocus, "menu bar enter focus",
                        "A menu bar's item takes the keyboard focus as the pointer enters it while "
                        "none of the bar's menus is open.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::MenuBarCloseFocus, "menu bar close focus",
                        "A menu of the menu bar that closes leaves the keyboard focus on the bar's "
                        "item instead of giving it back to where it was before the menu opened.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::DropDownShownRowFocusable, "drop-down shown row focusable",
                        "The row that shows a drop-down's chosen option on its button is "
                        "focusable, though the button takes the focus.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{
        GtkCorrection::AccessibleClassNames, "accessible class names",
        "The accessibility tree names a widget that has no name of its own by its class name "
        "(\"GtkScrollbar\", \"GtkStackPage\", \"GtkImage\"), which a screen reader reads out.",
        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::AccessibleNoneHidesChildren,
                        "accessible none hides children",
                        "A widget whose accessible role is none is left out of the accessibility "
                        "tree with every widget under it.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
    GtkCorrectionRecord{GtkCorrection::DragCancelKeys, "drag cancel keys",
                        "On X11 Escape does not cancel a drag (GDK grabs it on the root window and "
                        "never hands it to the drag), the drag holds every other key (no shortcut "
                        "acts), and a press of another button drops where the pointer is as it is "
                        "let go.",
                        kDebian12Gtk, kDebian12Gtk, std::nullopt},
};

// Compares each record's id with its index, which rules out swapped, doubled and skipped records
// in one pass. With the records of `ContextMenuRelease` (2) and `WindowNarrowing` (3) exchanged,
// the loop finds id 3 at index 2 and answers false. Records missing from the end go unnoticed
// here, as the loop stops at the array's own size.
constexpr bool listed_in_order() {
  for (std::size_t i = 0; i < kCorrections.size(); ++i) {
    if (static_cast<std::size_t>(kCorrections[i].id) != i) return false;
  }
  return true;
}
// Checked while compiling, so a misplaced record stops the build instead of handing a caller the
// wrong correction's data.
static_assert(listed_in_order(), "every correction is listed at its own place");
// Catches what the order check cannot: without the record for `DragCancelKeys` (17) the other 17
// are still in order, but 17 is not 17 + 1. It relies on `kLastGtkCorrection` naming the highest
// value; a value appended without moving that constant and without a record passes both checks and
// panics when it is looked up.
static_assert(kCorrections.size() == static_cast<std::size_t>(kLastGtkCorrection) + 1,
              "every correction has its record");

}  // namespace

// The span views the static array itself, so it copies nothing and callers may keep it, or
// references into it, as long as the program runs.
std::span<const GtkCorrectionRecord> gtk_corrections() { return kCorrections; }

const GtkCorrectionRecord& gtk_correction(GtkCorrection id) {
  const auto index = static_cast<std::size_t>(id);
  // The enumeration is stored in a `std::uint8_t`, so a cast can produce values up to 255 that
  // have no record. They have to be stopped before the subscript below, which does no range check
  // of its own.
  if (index >= kCorrections.size()) qor::panic("gtk: an unknown correction");
  return kCorrections[index];
}

bool correction_needed_on(const GtkCorrectionRecord& record, GtkVersion running) {
  // An empty `fixed_in` answers true first, so the optional is read only when it holds a version.
  // Versions compare by major, then minor: with `fixed_in` at 4.10, 4.8 still needs the
  // correction, while 4.10, 4.12 and 5.0 do not. A GTK newer than `last_seen` is still corrected
  // as long as `fixed_in` does not rule it out.
  return !record.fixed_in || running < *record.fixed_in;
}

// Goes through the checked lookup, so an id without a record panics here rather than counting as
// not needed.
bool correction_needed_on(GtkCorrection id, GtkVersion running) {
  return correction_needed_on(gtk_correction(id), running);
}

bool correction_needed(GtkCorrection id) {
  // These functions report the GTK library loaded at run time, unlike the `GTK_MAJOR_VERSION`
  // macros, which are fixed when the program is compiled. A program built against 4.8 and run on
  // 4.10 is therefore judged as 4.10.
  return correction_needed_on(id, GtkVersion{gtk_get_major_version(), gtk_get_minor_version()});
}

}  // namespace qor_toolkit_gtk
