#pragma once
// The pieces the installed settings are shown with: the settings stack and its pages (a section,
// the About page), the rows of the root page, and the About window's content. Nothing is built
// until the caller builds the returned piece. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "qor_core/app_description.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/window_records.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_piece_settings/preferences.hpp"

namespace qor_piece_settings {

// The content of the settings window of their own: the native panel, or an empty container
// without a visible section.
qor_core::AnyPiece preferences_nav(const SharedPreferences& prefs);
// The settings as a navigation stack: the About row and the sections on the root page, the About
// page and section pages by route; `show_done` gives the root page a Done item.
qor_core::AnyPiece settings_stack(const SharedPreferences& prefs, bool show_done);
// Presents the About information in a new about window over the active window (nothing without
// About information).
void present_about_dialog(const SharedPreferences& prefs);

// The page of one route of the stack: none is the About page, "page:…" an empty container, any
// other text the first visible section with that id (an empty container when there is none).
qor_core::AnyPiece settings_page_for_route(const SharedPreferences& prefs,
                                           const std::optional<std::string>& route);
// The section's content padded and scrolling.
qor_core::AnyPiece section_page(const SharedPreferences& prefs, const SettingsSection& section);
// The section's groups and extra piece in a column carrying "prefs_group" keyed by its id.
qor_core::AnyPiece section_content(const SharedPreferences& prefs, const SettingsSection& section);
// The title of a route's page: "About" for none, a visible section's title (read tracked), else
// the route itself.
std::string settings_title_for_route(const std::optional<std::string>& route);
// The sections whose predicate is absent or true, in stored order.
std::vector<SettingsSection> visible_sections(const SharedPreferences& prefs);
// One row per section for the root page; a tap opens the section's page.
std::vector<qor_core::AnyPiece> section_nav_rows(const SharedPreferences& prefs,
                                                 const std::vector<SettingsSection>& sections);
// One link label per About link, carrying "about_link" keyed by its position.
std::vector<qor_core::AnyPiece> about_link_rows(const std::vector<AboutLink>& links);
// Makes the About window (this description and content) the application's About opener.
void register_settings_about(qor_core::AppDescription description, qor_core::WindowContent content);

// "Version 0.5.0 (8)": the About version, else the main window's; none without either.
std::optional<std::string> about_version_row(const AboutInfo& about);
// The name About shows when its information names none: the application's, as its main window
// was described (the name, else the title; the framework's default title before any).
std::string application_name();
// The About page: the application's custom page when it gives one, else icon, name, version,
// tagline, links, the acknowledgements and licences pages and the copyright.
qor_core::AnyPiece about_page(const SharedPreferences& prefs);
// The "qor.about" window's content: the About page, in a window page with a Done item when the
// window stands alone.
qor_core::AnyPiece about_window_page(qor_localization_ui::LocalizedText title,
                                     const SharedPreferences& prefs, bool standalone);

// Pushes `page` titled `title` onto the open preferences window's subpages; false (changing
// nothing) with settings in the main window, without a panel, with a panel in a view stack or
// whose node is gone.
bool push_settings_subpage(const SharedPreferences& prefs, std::string title, PieceBuilder page);

// A "qor.container" node with no children.
qor_core::AnyPiece empty_container();

}  // namespace qor_piece_settings
