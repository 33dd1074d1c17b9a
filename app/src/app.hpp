#pragma once
// Qor Loom's entry and frame: its description for the run sequence, its catalogs, the settings
// it installs and the root content that loads the Scene and mounts the navigation.

#include <string>
#include <string_view>
#include <vector>

#include "qor_app/run.hpp"
#include "qor_core/app_description.hpp"
#include "qor_localization/bundle.hpp"

namespace qorapp {

inline constexpr std::string_view kAppVersion = "0.5.0";
inline constexpr std::string_view kAppBuild = "8";
// The picture among images/ that is the application's icon.
inline constexpr std::string_view kAppIcon = "app_mark";
// The program's name as the desktop shows it (the same in every language).
inline constexpr std::string_view kAppName = "Qor Loom";
// Names the preference store and the desktop file (data/dev.qor.loom.Starter.desktop).
inline constexpr std::string_view kAppId = "dev.qor.loom.Starter";
// Where the guides live: the link of the About page and of the Welcome text.
inline constexpr std::string_view kWebsite = "https://qor.dev";

// ("en", English), ("fr", French), embedded in the program.
std::vector<qor_localization::CatalogPair> app_catalogs();

// The text of "app_title" in the current language (tracked).
std::string app_title();

// The framework defaults with Loom's size, minimum size, version, language and catalogs.
qor_core::AppDescription build_app_description();

// Installs the settings and answers the builder of the root content.
qor_app::ContentFn app_setup();

}  // namespace qorapp
