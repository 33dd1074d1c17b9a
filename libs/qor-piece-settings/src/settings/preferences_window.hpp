#pragma once
// The description of the preferences window an install registers.

#include <utility>

#include "qor_core/app_description.hpp"
#include "qor_piece_settings/preferences.hpp"

namespace qor_piece_settings::detail {

// The core's defaults titled with the settings title read now; a window of their own also takes
// `size` and follows its content's height.
qor_core::AppDescription preferences_window_description(const InstalledPreferences& prefs,
                                                        std::pair<double, double> size);

// The about window: "qor.about", titled "About" with the application's name (the about record's,
// else the application's own, application_name()), 320 by 480 and following its content.
qor_core::AppDescription about_window_description(const AboutInfo* about);

}  // namespace qor_piece_settings::detail
