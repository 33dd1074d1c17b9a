#pragma once
// The application's settings: `Preferences` is the description an application builds once;
// installing it gathers the providers' sections, decides whether the settings live in a window
// of their own, and registers with the core the preferences window, the About opener and the
// settings routes. The installed description is shared and kept for the thread. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor_piece_settings/settings_records.hpp"
#include "qor_piece_settings/settings_route.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_piece_settings {

// Where the settings are shown.
enum class InWindowMode : std::uint8_t {
  OwnWindow = 0,   // a window of their own
  MainWindow = 1,  // inside the main window's navigation
  Automatic = 2,   // inside the main window where the backend has no app menu or no windows
};

// The installed, shared settings.
struct InstalledPreferences {
  std::vector<SettingsSection> sections;  // sorted by order, stably
  std::optional<AboutInfo> about;
  TextSource title;
  // The id of the section the settings sidebar shows; "" until one is chosen.
  qor_reactive::Signal<std::string> selected_section;
  // The in-window settings stack's path, bottom first; starts empty.
  SettingsRouteList route_request;
  bool in_window = false;

  // In the main window, on a backend without an app menu: the application then gives its own
  // sidebar a Settings section.
  bool uses_native_window() const;
  // The first section with this id whose predicate is absent or true.
  const SettingsSection* visible_section(std::string_view id) const;
};

using SharedPreferences = std::shared_ptr<const InstalledPreferences>;

class Preferences {
 public:
  Preferences() = default;

  Preferences about(AboutInfo info) && {
    about_ = std::move(info);
    return std::move(*this);
  }
  Preferences section(SettingsSection section) && {
    sections_.push_back(std::move(section));
    return std::move(*this);
  }
  Preferences provider(const SettingsProvider& provider) && {
    providers_.push_back(&provider);
    return std::move(*this);
  }
  Preferences exclude_provider(std::string name) && {
    excluded_providers_.push_back(std::move(name));
    return std::move(*this);
  }
  Preferences title(TextSource title) && {
    title_ = std::move(title);
    return std::move(*this);
  }
  Preferences window_size(double width, double height) && {
    window_size_ = {width, height};
    return std::move(*this);
  }
  // Leaves out the link-time providers and the thread's registered ones.
  Preferences own_providers_only(bool on = true) && {
    own_providers_only_ = on;
    return std::move(*this);
  }
  Preferences in_window_mode(InWindowMode mode) && {
    in_window_mode_ = mode;
    return std::move(*this);
  }

  // Installs the description for the thread (replacing an earlier one) and answers it. Needs
  // the running application, as the backend is asked what it supports: call it in the content
  // function handed to qor_app::run. Before the run it panics, saying so.
  SharedPreferences install() &&;

  // Shows the settings; false when nothing is installed (with a warning) or nothing opened.
  static bool open();

 private:
  std::vector<SettingsSection> sections_;
  std::vector<const SettingsProvider*> providers_;
  std::vector<std::string> excluded_providers_;
  std::optional<AboutInfo> about_;
  std::optional<TextSource> title_;
  std::pair<double, double> window_size_{560, 640};
  bool own_providers_only_ = false;
  InWindowMode in_window_mode_ = InWindowMode::Automatic;
};

// The installed settings of this thread, if any.
SharedPreferences installed_preferences();

// Adds a provider the next install reads (once per record).
void register_settings_provider(const SettingsProvider& provider);

// Opens the settings at a path: "about...", or a visible section's id as the first segment.
// False when nothing is installed or the segment names no visible section.
bool open_settings_path(std::string_view path);

// "Preferences" where the toolkit is "gtk" or "qt", otherwise "Settings", in the current
// language.
std::string settings_window_title();

}  // namespace qor_piece_settings
