/*
 * Answers two questions from live GTK state: which theme icon can stand for a symbol, and which
 * registered window a widget sits in. The first walks a fixed table in order of preference and
 * asks the display's icon theme about each name; the second climbs to the widget's root and looks
 * that up in the shell records. Neither keeps a result, so a changed theme or a moved widget shows
 * at the next call, and both answer nothing instead of failing.
 */
#include "backend/backend_lookups.hpp"

#include <array>
#include <string>

#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using Candidates = std::array<std::string_view, 3>;

// Candidate theme icon names by symbol index; symbols 48 and 49 have none.
constexpr std::array<Candidates, 53> kSymbolIconNames = {{
    {"list-add-symbolic"},
    {"list-remove-symbolic"},
    {"user-trash-symbolic", "edit-delete-symbolic"},
    {"document-edit-symbolic", "edit-symbolic"},
    {"document-new-symbolic", "list-add-symbolic"},
    {"document-open-symbolic", "folder-open-symbolic"},
    {"document-save-symbolic"},
    {"document-print-symbolic", "printer-symbolic"},
    {"view-refresh-symbolic"},
    {"system-search-symbolic", "edit-find-symbolic"},
    {"emblem-shared-symbolic", "send-to-symbolic"},
    {"preferences-system-symbolic", "emblem-system-symbolic"},
    {"dialog-information-symbolic", "help-about-symbolic"},
    {"starred-symbolic", "non-starred-symbolic", "star-symbolic"},
    {"user-bookmarks-symbolic", "bookmark-new-symbolic"},
    {"go-previous-symbolic"},
    {"go-next-symbolic"},
    {"go-up-symbolic", "pan-up-symbolic"},
    {"go-down-symbolic", "pan-down-symbolic"},
    {"go-home-symbolic", "user-home-symbolic"},
    {"sidebar-show-symbolic", "view-dual-symbolic"},
    {"view-filter-symbolic", "funnel-symbolic"},
    {"view-sort-ascending-symbolic"},
    {"view-more-symbolic", "open-menu-symbolic"},
    {"media-playback-start-symbolic"},
    {"media-playback-pause-symbolic"},
    {"media-playback-stop-symbolic"},
    {"camera-photo-symbolic", "camera-symbolic"},
    {"text-x-script-symbolic", "utilities-terminal-symbolic"},
    {"weather-clear-symbolic", "display-brightness-symbolic"},
    {"weather-clear-night-symbolic", "night-light-symbolic"},
    {"preferences-desktop-theme-symbolic", "emblem-system-symbolic"},
    {"zoom-in-symbolic"},
    {"zoom-out-symbolic"},
    {"zoom-original-symbolic", "zoom-original"},
    {"edit-undo-symbolic"},
    {"edit-redo-symbolic"},
    {"edit-copy-symbolic"},
    {"edit-cut-symbolic"},
    {"edit-paste-symbolic"},
    {"mail-send-symbolic", "mail-unread-symbolic"},
    {"folder-symbolic"},
    {"text-x-generic-symbolic", "document-symbolic"},
    {"object-select-symbolic", "emblem-ok-symbolic"},
    {"window-close-symbolic"},
    {"dialog-warning-symbolic"},
    {"draw-rectangle-symbolic", "draw-rectangle"},
    {"draw-ellipse-symbolic", "draw-ellipse"},
    {},
    {},
    {"draw-line-symbolic", "draw-line"},
    {"object-group-symbolic", "object-group"},
    {"object-ungroup-symbolic", "object-ungroup"},
}};

}  // namespace

std::optional<std::string_view> symbol_icon_name(std::uint8_t symbol) {
  // The table's size is the bound for the index below: codes 0 to 52 pass.
  if (symbol >= kSymbolIconNames.size()) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  for (std::string_view name : kSymbolIconNames[symbol]) {
    // Rows with fewer than three names are filled up with empty views, so the first empty one ends
    // the row. Symbol 2 tries "user-trash-symbolic", then "edit-delete-symbolic", and stops at the
    // third slot.
    if (name.empty()) break;
    // GTK wants a terminated string, hence the copy; the view returned points at the table's
    // literal and stays valid for the whole run.
    if (gtk_icon_theme_has_icon(theme, std::string(name).c_str())) return name;
  }
  return std::nullopt;
}

std::optional<WindowOfWidget> window_of_widget(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  // A widget not yet placed in a window has no root, and a root need not be a window.
  if (root == nullptr || !GTK_IS_WINDOW(root)) return std::nullopt;
  auto record = shell_records().windows.lookup(GTK_WIDGET(root));
  if (!record) return std::nullopt;
  // The shared pointer keeps the record alive for the caller, even if the window is unregistered
  // meanwhile.
  return WindowOfWidget{GTK_WINDOW(root), std::move(*record)};
}

}  // namespace qor_toolkit_gtk
