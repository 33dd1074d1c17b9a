// Opening the settings: the window of their own, the in-window settings by route, or a section
// or the About information by path.
#include <string>

#include "qor/log.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_pages.hpp"

namespace qor_piece_settings {
namespace {

constexpr std::string_view kTarget = "qor_piece_settings";
constexpr std::string_view kPreferencesKey = "qor.preferences";
constexpr std::string_view kSettingsRoute = "settings";

// Whether the main window's navigation already shows the settings.
bool settings_showing() {
  // The character after the prefix has to be a slash: "settings" and "settings/general" count,
  // "settingsx" does not.
  const std::optional<std::string> state = qor_core::nav_state_key();
  if (!state) return false;
  return *state == kSettingsRoute ||
         (state->size() > kSettingsRoute.size() && state->starts_with(kSettingsRoute) &&
          (*state)[kSettingsRoute.size()] == '/');
}

}  // namespace

// Settings with their own window go through the core. In-window settings try the "settings" route
// first and, if no route takes it, open an auxiliary window with the same stack.
bool Preferences::open() {
  const SharedPreferences prefs = installed_preferences();
  if (!prefs) {
    qor::log(qor::Level::Warn, kTarget, "qor-piece-settings: open() before Preferences::install()");
    return false;
  }
  if (!prefs->in_window) return qor_core::open_preferences();
  if (qor_core::open_route(kSettingsRoute)) return true;
  // With no such window open, a request left from earlier would send the new one to an old
  // section, so it is cleared. An open window keeps its request.
  if (!qor_core::window_id_by_key(kPreferencesKey)) prefs->route_request.set({});
  qor_core::AppDescription description;
  description.title = prefs->title.read_untracked();
  description.window_key = std::string(kPreferencesKey);
  description.auxiliary = true;
  qor_core::open_window(std::move(description),
                        qor::share_fn<void(qor_core::NodeId)>([prefs](qor_core::NodeId root) {
                          qor_core::build_any(settings_stack(prefs, true), root);
                        }));
  return true;
}

bool open_settings_path(std::string_view path) {
  const SharedPreferences prefs = installed_preferences();
  if (!prefs) return false;
  // Just the first segment counts: "general/fonts" gives "general", and without a slash find()
  // answers npos and the whole path is taken.
  const std::string_view segment = path.substr(0, path.find('/'));
  // Tested before the sections, so a section whose id is "about" cannot be reached through this
  // function.
  if (segment == "about") return qor_core::open_about();
  if (prefs->visible_section(segment) == nullptr) return false;
  if (!prefs->in_window) {
    // Set before opening, so that the window finds the section already selected when it is built.
    prefs->selected_section.set(std::string(segment));
    return qor_core::open_preferences();
  }
  // Open first, request second: Preferences::open() may clear route_request, which would lose the
  // section in the other order. If the settings are already showing, nothing is opened and the
  // request alone moves them.
  const bool opened = settings_showing() || Preferences::open();
  prefs->route_request.set({std::string(segment)});
  return opened;
}

// GTK and Qt get the "preferences" wording and other toolkits the "settings" one. This is the
// default title when the application sets none.
std::string settings_window_title() {
  const std::string_view toolkit = qor_core::toolkit_name();
  if (toolkit == "gtk" || toolkit == "qt") return qor_localization::tr("qor_preferences");
  return qor_localization::tr("qor_settings");
}

}  // namespace qor_piece_settings
